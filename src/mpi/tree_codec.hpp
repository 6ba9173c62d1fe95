#pragma once
// Finished subtrees on the wire.
//
// A tree travels in preorder: each node's name (as its NameCodec writes it), its size and
// its number of children, then its children. Both directions walk with an explicit stack,
// never by recursion, since a subtree can be a chain of any depth. The reader makes each
// node's list of children at its full length as soon as the count is read and fills it in
// place, so no list is ever grown or copied; sizes are taken as written, not recomputed,
// since a directory's size also counts children that were dropped before it was sent.
//
// The codec of a name type is the one place that knows what a node carries beside its size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "mpi/wire.hpp"
#include "ncdu/entry.hpp"
#include "util/os_string_display.hpp"

namespace vorn::mpi {

template <class Name>
struct NameCodec;

// A scanned name: its raw bytes, whatever they are, and the kind of entry it names. `raw` and
// `from_raw` give and make the bytes that name a node, for the placeholders of the spread scan
// (mpi/frontier.hpp).
template <>
struct NameCodec<OsStringDisplay> {
  static void write(WireWriter& out, const OsStringDisplay& name) {
    out.bytes(name.bytes());
    out.u64(static_cast<std::uint64_t>(name.kind()));
  }
  static OsStringDisplay read(WireReader& in) {
    OsStringDisplay name(std::string(in.bytes()));
    const std::uint64_t kind = in.u64();
    if (kind > static_cast<std::uint64_t>(FileKind::CharDevice)) {
      in.fail();
      return name;
    }
    name.set_kind(static_cast<FileKind>(kind));
    return name;
  }
  static std::string_view raw(const OsStringDisplay& name) { return name.bytes(); }
  static OsStringDisplay from_raw(std::string bytes) { return OsStringDisplay(std::move(bytes)); }
};

// A name of an export scan: the entry's name as above, then every fact the export writes of it.
template <>
struct NameCodec<ncdu::ExportName> {
  static void write(WireWriter& out, const ncdu::ExportName& name) {
    out.bytes(name.name.bytes());
    const ncdu::EntryFacts& f = name.facts;
    for (const std::uint64_t v : {f.asize, f.blocks, f.dev, f.ino, std::uint64_t{f.nlink}}) {
      out.u64(v);
    }
    out.u64(static_cast<std::uint64_t>(f.kind));
    out.flag(f.read_error);
    out.u64(static_cast<std::uint64_t>(f.excluded));
  }
  static ncdu::ExportName read(WireReader& in) {
    ncdu::ExportName name{.name = OsStringDisplay(std::string(in.bytes())), .facts = {}};
    ncdu::EntryFacts& f = name.facts;
    f.asize = in.u64();
    f.blocks = in.u64();
    f.dev = in.u64();
    f.ino = in.u64();
    const std::uint64_t nlink = in.u64();
    const std::uint64_t kind = in.u64();
    f.read_error = in.flag();
    const std::uint64_t excluded = in.u64();
    if (nlink > UINT32_MAX || kind > static_cast<std::uint64_t>(ncdu::Kind::Other) ||
        excluded > static_cast<std::uint64_t>(ncdu::Exclusion::OtherFileSystem)) {
      in.fail();
      return name;
    }
    f.nlink = static_cast<std::uint32_t>(nlink);
    f.kind = static_cast<ncdu::Kind>(kind);
    f.excluded = static_cast<ncdu::Exclusion>(excluded);
    return name;
  }
  static std::string_view raw(const ncdu::ExportName& name) { return name.name.bytes(); }
  static ncdu::ExportName from_raw(std::string bytes) {
    return {.name = OsStringDisplay(std::move(bytes)), .facts = {}};
  }
};

template <class Name, Size S>
void write_tree(WireWriter& out, const DataTree<Name, S>& tree) {
  std::vector<const DataTree<Name, S>*> pending{&tree};
  while (!pending.empty()) {
    const DataTree<Name, S>* node = pending.back();
    pending.pop_back();
    NameCodec<Name>::write(out, node->name());
    out.u64(node->size().get());
    const auto& children = node->children();
    out.u64(children.size());
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(&*it);
  }
}

// Reads one tree written by write_tree; false when the bytes do not hold one.
template <class Name, Size S>
bool read_tree(WireReader& in, DataTree<Name, S>& tree) {
  using Tree = DataTree<Name, S>;
  auto read_node = [&in]() {
    Name name = NameCodec<Name>::read(in);
    const S size{in.u64()};
    const std::uint64_t count = in.u64();
    // Every child takes at least three bytes: a count past what is left is malformed.
    if (!in.can_hold(count, 3)) return Tree::file(std::move(name), size);
    return Tree::from_parts(std::move(name), size, std::vector<Tree>(count));
  };
  tree = read_node();
  struct Open {
    Tree* node;
    std::size_t next;
  };
  std::vector<Open> open{{&tree, 0}};
  while (!open.empty() && in.ok()) {
    Open& top = open.back();
    auto& children = top.node->children_mut();
    if (top.next == children.size()) {
      open.pop_back();
      continue;
    }
    Tree& child = children[top.next++];
    child = read_node();
    if (!child.children().empty()) open.push_back({&child, 0});
  }
  return in.ok();
}

}  // namespace vorn::mpi
