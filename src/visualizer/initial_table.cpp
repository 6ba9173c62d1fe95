// Initial table.
//
// A pre-order walk over the final tree on an explicit stack (a chain of directories may be
// far deeper than the call stack allows). Each row is written as its node is reached; its
// depth, sibling count and the sizes of its ancestors at depths 1 to 3 come from the parent's
// row, which is always already in the table, so every row costs constant work and memory
// besides its two texts.
#include "visualizer/initial_table.hpp"

#include <algorithm>

#include "util/bytes_format.hpp"
#include "visualizer.hpp"

namespace vorn {

// A size times a width (or 100) needs up to 128 bits.
__extension__ typedef unsigned __int128 Wide;

std::string percentage_text(std::uint64_t size, std::uint64_t total) {
  if (total == 0) return "0%";
  const auto product = static_cast<Wide>(size) * 100;
  auto quotient = product / total;
  const auto remainder = product % total;
  // An exact half counts up.
  if (2 * remainder >= total) ++quotient;
  // Only a node larger than the root, which a sound tree never has, needs more than 64 bits.
  char digits[48];
  std::size_t n = sizeof digits;
  digits[--n] = '%';
  do {
    digits[--n] = static_cast<char>('0' + static_cast<int>(quotient % 10));
    quotient /= 10;
  } while (quotient != 0);
  return std::string(digits + n, sizeof digits - n);
}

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

template InitialTable<OsStringDisplay, Bytes> render_initial(
    const Visualizer<OsStringDisplay, Bytes>&);
template InitialTable<OsStringDisplay, Blocks> render_initial(
    const Visualizer<OsStringDisplay, Blocks>&);
template InitialTable<std::string, Bytes> render_initial(const Visualizer<std::string, Bytes>&);
template InitialTable<std::string, Blocks> render_initial(const Visualizer<std::string, Blocks>&);
template InitialTable<OsStringDisplay, Items> render_initial(
    const Visualizer<OsStringDisplay, Items>&);
template InitialTable<std::string, Items> render_initial(const Visualizer<std::string, Items>&);

}  // namespace vorn
