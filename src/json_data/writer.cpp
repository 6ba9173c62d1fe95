// The document writer. It streams straight from the records through one 1 MiB buffer to the
// file descriptor: no document tree is built beside the data tree, and the tree is walked
// with an explicit stack, so a deep tree needs no deep recursion. Every write is checked and
// the first failure stops the writing. The keys and their order come from the records'
// tables (json_data/fields.hpp).
//
// A scanned tree's text is made in pieces by the workers and written in order
// (data_tree/ordered_text.hpp): on one thread, the 50 MB document of the 1M-entry tree took
// 60 to 90 ms after the scan. A document's own tree (a reflection) is written on one thread.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

#include "data_tree/ordered_text.hpp"
#include "json_data.hpp"
#include "json_data/fd_sink.hpp"
#include "json_data/fields.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

using json::Fields;
using json::FormOf;
namespace form = json::form;

using json::FdSink;

// The same calls as FdSink, into a string: a piece of a tree's text made by a worker.
class StringOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  void append(const char* data, std::size_t size) { text_.append(data, size); }
  void append(std::string_view text) { text_.append(text); }
  void number(std::uint64_t value) {
    char digits[20];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    text_.append(digits, static_cast<std::size_t>(end - digits));
  }
  void string(std::string_view text) { json::append_escaped(*this, text); }
  bool failed() const { return false; }

 private:
  std::string& text_;
};

// `,"key":`, the text before a member's value, made at compile time so that writing it is a
// copy of a fixed length.
template <std::string_view const& Key>
inline constexpr auto kHead = [] {
  std::array<char, Key.size() + 4> text{};
  text[0] = ',';
  text[1] = '"';
  for (std::size_t i = 0; i < Key.size(); ++i) text[i + 2] = Key[i];
  text[Key.size() + 2] = '"';
  text[Key.size() + 3] = ':';
  return text;
}();

// Writes a member's head, without the comma if it is the object's first member.
template <class Out, std::size_t N>
void member_head(Out& out, const std::array<char, N>& head, bool& first) {
  if (first) {
    out.append(head.data() + 1, N - 1);
  } else {
    out.append(head.data(), N);
  }
  first = false;
}

// Whether a member that may be left out has anything to write.
template <class T>
bool has_content(const T& value) {
  return !value.empty();
}
template <class T>
bool has_content(const std::optional<T>& value) {
  return value && has_content(*value);
}

// ---- values, by form; false on a path that is not valid UTF-8 ----
bool write_value(FdSink& out, form::Text, const std::string& text) {
  out.string(text);
  return true;
}
bool write_value(FdSink& out, form::U64, std::uint64_t value) {
  out.number(value);
  return true;
}
template <Size S>
bool write_value(FdSink& out, form::U64, S value) {
  out.number(value.get());
  return true;
}
bool write_value(FdSink& out, form::Usize, std::size_t value) {
  out.number(value);
  return true;
}

// Nothing of a path that is not valid UTF-8 is written.
bool write_value(FdSink& out, form::Paths, const std::vector<std::string>& paths) {
  out.append("[", 1);
  for (std::size_t p = 0; p < paths.size(); ++p) {
    if (!is_valid_utf8(paths[p])) return false;
    if (p > 0) out.append(",", 1);
    out.string(paths[p]);
  }
  out.append("]", 1);
  return true;
}

template <Size S>
bool write_value(FdSink& out, form::Children, const std::vector<Reflection<std::string, S>>&) {
  // The elements and the closing bracket come from the walk in write_record.
  out.append("[", 1);
  return true;
}

template <class T>
bool write_value(FdSink& out, form::Record, const T& value);

// Member I of the record, unless it may be left out and has nothing to write.
template <class R, std::size_t I>
bool write_member(FdSink& out, const R& record, bool& first) {
  static constexpr auto& f = std::get<I>(Fields<R>::table.fields);
  static constexpr std::string_view key = f.key;
  const auto& value = record.*f.member;
  if constexpr (!f.required) {
    if (!has_content(value)) return true;
  }
  member_head(out, kHead<key>, first);
  return write_value(out, FormOf<decltype(f)>{}, value);
}

// The record's members in table order, up to the first failure.
template <class R>
bool write_members(FdSink& out, const R& record, bool first) {
  using Table = std::decay_t<decltype(Fields<R>::table)>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (write_member<R, I>(out, record, first) && ...);
  }
  (std::make_index_sequence<Table::size>{});
}

// ---- records ----
template <class R>
bool write_record(FdSink& out, const R& record) {
  out.append("{", 1);
  if (!write_members(out, record, true)) return false;
  out.append("}", 1);
  return true;
}

// A scanned node's members: the keys and forms of the document's node table, the values read
// from the tree (its names were checked to be UTF-8 before the writing started).
template <Size S, std::size_t I, class Out>
bool write_scanned_member(Out& out, const DataTree<OsStringDisplay, S>& node, bool& first) {
  static constexpr auto& f = std::get<I>(Fields<Reflection<std::string, S>>::table.fields);
  static constexpr std::string_view key = f.key;
  using Form = FormOf<decltype(f)>;
  member_head(out, kHead<key>, first);
  if constexpr (std::is_same_v<Form, form::Text>) {
    out.string(node.name().bytes());
  } else if constexpr (std::is_same_v<Form, form::U64>) {
    out.number(node.size().get());
  } else {
    static_assert(std::is_same_v<Form, form::Children>, "a node has a name, a size, children");
    out.append("[", 1);
  }
  return true;
}

template <class Out, Size S>
bool write_node_members(Out& out, const DataTree<OsStringDisplay, S>& node, bool first) {
  using Table = std::decay_t<decltype(Fields<Reflection<std::string, S>>::table)>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (write_scanned_member<S, I>(out, node, first) && ...);
  }
  (std::make_index_sequence<Table::size>{});
}

template <class Out, Size S>
bool write_node_members(Out& out, const Reflection<std::string, S>& node, bool first) {
  return write_members(out, node, first);
}

template <Size S>
const auto& children_of(const Reflection<std::string, S>& node) {
  return node.children;
}
template <Size S>
const auto& children_of(const DataTree<OsStringDisplay, S>& node) {
  return node.children();
}

// The tree, walked with an explicit stack: a document's own, or a scanned one.
template <Size S, class Node, class Out>
bool write_tree(Out& out, const Node& root) {
  using Table = std::decay_t<decltype(Fields<Reflection<std::string, S>>::table)>;
  using Last = std::tuple_element_t<Table::size - 1, decltype(Table::fields)>;
  static_assert(std::is_same_v<FormOf<Last>, form::Children>,
                "a node's members must end with its children's opening bracket");
  struct Frame {
    const Node* node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  out.append("{", 1);
  write_node_members(out, root, true);
  stack.push_back({.node = &root, .next = 0});
  while (!stack.empty()) {
    auto& top = stack.back();
    const auto& children = children_of(*top.node);
    if (top.next < children.size()) {
      if (top.next > 0) out.append(",", 1);
      out.append("{", 1);
      const auto* child = &children[top.next++];
      write_node_members(out, *child, true);
      stack.push_back({.node = child, .next = 0});
    } else {
      out.append("]}", 2);
      stack.pop_back();
    }
    // A failed output cannot recover; stop walking a large tree for nothing.
    if (out.failed()) return true;
  }
  return true;
}

template <Size S>
bool write_record(FdSink& out, const Reflection<std::string, S>& root) {
  return write_tree<S>(out, root);
}

// The details, sorted by inode number, then device number.
template <Size S>
bool write_record(FdSink& out, const std::vector<ReflectionEntry<S>>& details) {
  const auto before = [&](std::size_t a, std::size_t b) {
    const auto& x = details[a];
    const auto& y = details[b];
    return x.ino != y.ino ? x.ino < y.ino : x.dev < y.dev;
  };
  std::vector<std::size_t> order(details.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::sort(order.begin(), order.end(), before);
  }
  out.append("[", 1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0) out.append(",", 1);
    if (!write_record(out, details[order[k]])) return false;
  }
  out.append("]", 1);
  return true;
}

// Only a present one is written.
template <class T>
bool write_record(FdSink& out, const std::optional<T>& value) {
  return write_record(out, *value);
}

template <class T>
bool write_value(FdSink& out, form::Record, const T& value) {
  return write_record(out, value);
}

// The top level's own keys; `first` is then false.
template <Size S>
void write_head(FdSink& out, const std::optional<std::string>& program_version, bool& first) {
  out.append("{", 1);
  member_head(out, kHead<json::kSchemaKey>, first);
  out.string(kSchemaVersion);
  member_head(out, kHead<json::kVersionKey>, first);
  if (program_version) {
    out.string(*program_version);
  } else {
    out.append("null");
  }
  member_head(out, kHead<json::kUnitKey>, first);
  out.string(json::kUnitName<S>);
}

template <Size S>
bool write_document(FdSink& out, const std::optional<std::string>& program_version,
                    const JsonTree<S>& body) {
  bool first = true;
  write_head<S>(out, program_version, first);
  if (!write_members(out, body, first)) return false;
  out.append("}", 1);
  return true;
}

// The text of a scanned tree for par_write_ordered: a node opens with its members up to its
// children's bracket and closes with "]}"; every child but the first starts with a comma.
template <Size S>
struct ScannedTreeText {
  using Node = DataTree<OsStringDisplay, S>;
  struct Frame {
    bool first_child;
  };
  static constexpr bool kChildrenReversed = false;

  // The keys and brackets take 33 bytes; a name and a size some 30 more.
  std::size_t bytes_per_node() const { return 64; }
  std::optional<Frame> root_frame(const Node&) const { return Frame{.first_child = true}; }
  std::optional<Frame> child_frame(const Frame&, const Node&, std::size_t index) const {
    return Frame{.first_child = index == 0};
  }
  void head(const Frame& frame, const Node& node, std::string& text) const {
    StringOut out(text);
    out.append(frame.first_child ? "{" : ",{", frame.first_child ? 1 : 2);
    write_node_members(out, node, true);
  }
  void tail(const Frame&, const Node&, std::string& text) const { text += "]}"; }
  void children(const Frame&, const Node& node, std::size_t first, std::size_t last,
                std::string& text) const {
    StringOut out(text);
    for (std::size_t i = first; i < last; ++i) {
      if (i > 0) out.append(",", 1);
      write_tree<S>(out, node.children()[i]);
    }
  }
};

// The body of a scan: its first member, the tree, from the scanned tree; the others (the
// shared part) from `rest`, whose own tree is left empty.
template <Size S>
bool write_scan(FdSink& out, const DataTree<OsStringDisplay, S>& tree, const JsonTree<S>& rest) {
  using R = JsonTree<S>;
  static constexpr auto& tree_field = std::get<0>(Fields<R>::table.fields);
  static_assert(tree_field.member == &R::tree, "the tree is the body's first member");
  static constexpr std::string_view tree_key = tree_field.key;
  bool first = true;
  write_head<S>(out, std::string(kProgramVersion), first);
  member_head(out, kHead<tree_key>, first);
  par_write_ordered(tree, ScannedTreeText<S>{}, [&](std::string_view piece) {
    out.write_through(piece);
    return !out.failed();
  });
  using Table = std::decay_t<decltype(Fields<R>::table)>;
  const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (write_member<R, I + 1>(out, rest, first) && ...);
  }
  (std::make_index_sequence<Table::size - 1>{});
  if (!ok) return false;
  out.append("}", 1);
  return true;
}

// Flushes and turns what went wrong into the caller's failure.
Expected<void, WriteFailure> finish(FdSink& out, bool paths_ok) {
  out.flush();
  if (out.failed()) return unexpected(out.failure());
  if (!paths_ok) return unexpected(WriteFailure{0, "path contains invalid UTF-8 characters"});
  return {};
}

}  // namespace

Expected<void, std::string> write_json_document(int fd, const JsonData& data) {
  FdSink out(fd);
  const bool paths_ok = std::visit(
      [&](const auto& body) { return write_document(out, data.program_version, body); }, data.body);
  auto finished = finish(out, paths_ok);
  if (!finished) return unexpected(std::move(finished.error().message));
  return {};
}

template <Size S>
Expected<void, WriteFailure> write_scan_document(int fd, const DataTree<OsStringDisplay, S>& tree,
                                                 JsonShared<S> shared) {
  FdSink out(fd);
  const JsonTree<S> rest{.tree = {}, .shared = std::move(shared)};
  return finish(out, write_scan(out, tree, rest));
}

template Expected<void, WriteFailure> write_scan_document(int,
                                                          const DataTree<OsStringDisplay, Bytes>&,
                                                          JsonShared<Bytes>);
template Expected<void, WriteFailure> write_scan_document(int,
                                                          const DataTree<OsStringDisplay, Blocks>&,
                                                          JsonShared<Blocks>);
template Expected<void, WriteFailure> write_scan_document(int,
                                                          const DataTree<OsStringDisplay, Items>&,
                                                          JsonShared<Items>);

}  // namespace vorn
