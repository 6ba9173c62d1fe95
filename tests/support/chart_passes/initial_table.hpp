#pragma once
// First chart pass: one row per node of the tree, in pre-order, with its size and percentage
// texts and what the later passes need to know about its place in the tree.
//
// A pre-order walk over the final tree on an explicit stack (a chain of directories may be
// far deeper than the call stack allows). Each row is written as its node is reached; its
// depth, sibling count and the sizes of its ancestors at depths 1 to 3 come from the parent's
// row, which is always already in the table, so every row costs constant work and memory
// besides its two texts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data_tree.hpp"
#include "util/bytes_format.hpp"
#include "util/size.hpp"
#include "visualizer.hpp"
#include "visualizer/share.hpp"

namespace vorn::test {

// Row index meaning "no such row" (the root's parent, a first child's preceding sibling).
inline constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// A compact summary of one node.
template <class Name, Size S>
struct NodeInfo {
  S size{};
  std::size_t row_index = 0;
  std::size_t sibling_index = 0;
  // Children in the tree; the tree pass lowers it to the children still shown.
  std::size_t children_count = 0;
  const Name* name = nullptr;
  // Children of the parent; 1 for the root.
  std::size_t sibling_count = 1;
};

// One node's row. Rather than a copy of the whole ancestor chain (quadratic in a deep tree),
// a row keeps its parent's row index, its depth and the sizes of the ancestors the bar draws.
template <class Name, Size S>
struct InitialRow {
  // Row index of the node just before this one among its siblings, or kNoRow.
  std::size_t preceding_sibling = kNoRow;
  NodeInfo<Name, S> node;
  // Row index of the parent, or kNoRow for the root.
  std::size_t parent = kNoRow;
  // Number of ancestors.
  std::size_t depth = 0;
  // ancestor_sizes[k - 1] is the size of the ancestor at depth k, for k = 1..3 and k < depth.
  std::array<S, 3> ancestor_sizes{};
  std::string size_text;
  std::string percentage_text;
};

// The rows in pre-order and the widest size text.
template <class Name, Size S>
struct InitialTable {
  std::vector<InitialRow<Name, S>> rows;
  std::size_t size_column_width = 0;
};

// Walks the visualizer's tree once, without recursion, giving every node its row.
template <class Name, Size S>
InitialTable<Name, S> render_initial(const Visualizer<Name, S>& visualizer) {
  using Tree = DataTree<Name, S>;
  InitialTable<Name, S> table;
  auto& rows = table.rows;
  const std::uint64_t total = visualizer.data_tree.size().get();

  auto add_row = [&](const Tree& node, std::size_t parent, std::size_t sibling_index,
                     std::size_t preceding) {
    InitialRow<Name, S> row;
    row.preceding_sibling = preceding;
    row.parent = parent;
    row.node.size = node.size();
    row.node.row_index = rows.size();
    row.node.sibling_index = sibling_index;
    row.node.children_count = node.children().size();
    row.node.name = &node.name();
    if (parent != kNoRow) {
      const auto& up = rows[parent];
      row.node.sibling_count = up.node.children_count;
      row.depth = up.depth + 1;
      for (std::size_t k = 1; k <= 3; ++k) {
        if (k < up.depth) {
          row.ancestor_sizes[k - 1] = up.ancestor_sizes[k - 1];
        } else if (k == up.depth) {
          row.ancestor_sizes[k - 1] = up.node.size;
        }
      }
    }
    row.size_text = chart_text(node.size(), visualizer.bytes_format);
    row.percentage_text = percentage_text(node.size().get(), total);
    table.size_column_width = std::max(table.size_column_width, row.size_text.size());
    rows.push_back(std::move(row));
    return rows.size() - 1;
  };

  struct Frame {
    const Tree* node;
    std::size_t row;
    std::size_t next_child;
    std::size_t last_child_row;
  };
  std::vector<Frame> stack;
  stack.push_back(
      {&visualizer.data_tree, add_row(visualizer.data_tree, kNoRow, 0, kNoRow), 0, kNoRow});
  while (!stack.empty()) {
    auto& top = stack.back();
    const auto& children = top.node->children();
    if (top.next_child == children.size()) {
      stack.pop_back();
      continue;
    }
    const auto index = top.next_child++;
    const auto& child = children[index];
    const auto row = add_row(child, top.row, index, top.last_child_row);
    top.last_child_row = row;
    stack.push_back({&child, row, 0, kNoRow});  // may invalidate `top`
  }
  return table;
}

}  // namespace vorn::test
