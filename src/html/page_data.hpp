#pragma once
// The tree as the page's data: one flat JSON array of records in pre-order, each the node's
// name, its size and its number of children (then, when a comparison colours the page, its
// change and its mark). The page rebuilds the tree from the counts. Flat, the data of the
// 1M-entry tree is some 20 bytes an entry and parses in one call, where nested objects with
// keys would take three times as much.
//
// A name is a string when it is shown as it is; when it is not (bytes that are not UTF-8,
// control characters, bidirectional controls) it is a pair: the text shown, then the quoted
// form of its exact bytes for the tooltip. A size above 2^53, which a script's number cannot
// hold exactly, is a string of its digits.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data_tree.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"

namespace vorn::html {

// Whether a compared node is in both trees, only in the new one, or only in the old one.
enum class ChangeMark : std::uint8_t { Same = 0, New = 1, Gone = 2 };

// What a comparison says of one node: its growth (negative: shrinkage) and its mark.
struct NodeChange {
  std::int64_t delta = 0;
  ChangeMark mark = ChangeMark::Same;
};

// The change of each node, asked once per node while the data is written (from the workers).
template <Size S>
using ChangeOf = std::function<NodeChange(const DataTree<OsStringDisplay, S>&)>;

// Appends one node's record, with the comma before it unless it is the first.
template <Size S>
void append_record(std::string& out, const DataTree<OsStringDisplay, S>& node, bool first,
                   const ChangeOf<S>* change);

// The records for par_write_ordered (data_tree/ordered_text.hpp), written in pre-order.
template <Size S>
struct NodeRecords {
  using Node = DataTree<OsStringDisplay, S>;
  struct Frame {
    bool root;
  };
  static constexpr bool kChildrenReversed = false;

  const ChangeOf<S>* change = nullptr;

  std::size_t bytes_per_node() const { return 32; }
  std::optional<Frame> root_frame(const Node&) const { return Frame{.root = true}; }
  std::optional<Frame> child_frame(const Frame&, const Node&, std::size_t) const {
    return Frame{.root = false};
  }
  void head(const Frame& frame, const Node& node, std::string& out) const {
    append_record(out, node, frame.root, change);
  }
  void tail(const Frame&, const Node&, std::string&) const {}
  // The subtrees of the children [first, last), each in pre-order.
  void children(const Frame&, const Node& node, std::size_t first, std::size_t last,
                std::string& out) const;
};

extern template void append_record(std::string&, const DataTree<OsStringDisplay, Bytes>&, bool,
                                   const ChangeOf<Bytes>*);
extern template void append_record(std::string&, const DataTree<OsStringDisplay, Blocks>&, bool,
                                   const ChangeOf<Blocks>*);
extern template void append_record(std::string&, const DataTree<OsStringDisplay, Items>&, bool,
                                   const ChangeOf<Items>*);
extern template struct NodeRecords<Bytes>;
extern template struct NodeRecords<Blocks>;
extern template struct NodeRecords<Items>;

}  // namespace vorn::html
