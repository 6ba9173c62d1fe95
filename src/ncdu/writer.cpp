// The export writer. It streams from the tree through the JSON writers' one buffer
// (json_data/fd_sink.hpp), walking with an explicit stack, so a tree of any depth is written
// without deep recursion and without a document tree beside it.
//
// The keys of an info object come in ncdu's own order, and only those that say something are
// written, as ncdu writes them: no zero sizes, the device only where it differs from the
// directory's (and on the root), the inode and link count only for a file with more than one
// link, no sizes at all for an entry whose status was not read or that was left out. An
// export of ncdu's and one of vorn's of the same tree then differ only in the metadata and in
// "otherfs", which ncdu 1.18 spells "othfs".
#include "ncdu/writer.hpp"

#include <vector>

#include "json_data.hpp"
#include "json_data/fd_sink.hpp"

namespace vorn::ncdu {
namespace {

using json::FdSink;

// `,"key":`, written after the name, which always comes first.
void key(FdSink& out, std::string_view k) {
  out.append(",\"", 2);
  out.append(k);
  out.append("\":", 2);
}

// The info object of an entry; `parent_dev` is the device of the directory that holds it,
// when that is known.
void info(FdSink& out, const ExportName& entry, const DeviceNumber* parent_dev) {
  const EntryFacts& f = entry.facts;
  out.append("{\"name\":", 8);
  out.string<json::Escaping::JsonAndDel>(entry.name.bytes());
  const bool measured = f.kind != Kind::Unknown && f.excluded == Exclusion::None;
  if (measured && f.asize != 0) {
    key(out, "asize");
    out.number(f.asize);
  }
  if (measured && f.blocks != 0) {
    key(out, "dsize");
    out.number(f.blocks * 512);
  }
  if (f.kind != Kind::Unknown && (parent_dev == nullptr || *parent_dev != f.dev)) {
    key(out, "dev");
    out.number(f.dev);
  }
  if (measured && f.kind != Kind::Directory && f.nlink > 1) {
    key(out, "ino");
    out.number(f.ino);
    out.append(",\"hlnkc\":true,\"nlink\":");
    out.number(f.nlink);
  }
  if (f.read_error) out.append(",\"read_error\":true");
  if (f.excluded == Exclusion::Pattern) out.append(",\"excluded\":\"pattern\"");
  if (f.excluded == Exclusion::OtherFileSystem) out.append(",\"excluded\":\"otherfs\"");
  if (f.kind == Kind::Other) out.append(",\"notreg\":true");
  out.append("}", 1);
}

}  // namespace

template <Size S>
Expected<void, WriteFailure> write_export(int fd, const DataTree<ExportName, S>& tree,
                                          std::int64_t timestamp) {
  using Tree = DataTree<ExportName, S>;
  struct Frame {
    const Tree* node;
    std::size_t next;
  };
  // The device the children of a directory compare theirs with; none for a root of no status
  // (a joined root, or a path argument that could not be read).
  const auto dev_of = [](const Tree& node) -> const DeviceNumber* {
    return node.name().facts.kind == Kind::Unknown ? nullptr : &node.name().facts.dev;
  };
  FdSink out(fd);
  out.append("[1,2,{\"progname\":\"vorn\",\"progver\":");
  out.string(kProgramVersion);
  out.append(",\"timestamp\":");
  out.number(static_cast<std::uint64_t>(timestamp < 0 ? 0 : timestamp));
  out.append("},\n[", 4);
  info(out, tree.name(), nullptr);
  std::vector<Frame> stack{{.node = &tree, .next = 0}};
  while (!stack.empty() && !out.failed()) {
    Frame& top = stack.back();
    const auto& children = top.node->children();
    if (top.next == children.size()) {
      out.append("]", 1);
      stack.pop_back();
      continue;
    }
    const Tree& child = children[top.next++];
    out.append(",\n", 2);
    const bool directory = child.name().facts.kind == Kind::Directory;
    if (directory) out.append("[", 1);
    info(out, child.name(), dev_of(*top.node));
    if (directory) stack.push_back({.node = &child, .next = 0});  // `top` may now be gone
  }
  out.append("]", 1);
  out.flush();
  if (out.failed()) return unexpected(out.failure());
  return {};
}

template Expected<void, WriteFailure> write_export(int, const DataTree<ExportName, Bytes>&,
                                                   std::int64_t);

}  // namespace vorn::ncdu
