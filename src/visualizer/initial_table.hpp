#pragma once
// First chart pass: one row per node of the tree, in pre-order, with its size and percentage
// texts and what the later passes need to know about its place in the tree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "util/size.hpp"

namespace vorn {

template <class Name, Size S>
struct Visualizer;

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

// The share of `size` in `total` as a rounded percentage ("33%"; "0%" when total is 0).
// The product is taken in 128 bits, so the rounding holds at every size.
std::string percentage_text(std::uint64_t size, std::uint64_t total);

// Walks the visualizer's tree once, without recursion, giving every node its row.
template <class Name, Size S>
InitialTable<Name, S> render_initial(const Visualizer<Name, S>& visualizer);

}  // namespace vorn
