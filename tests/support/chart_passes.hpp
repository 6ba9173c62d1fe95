#pragma once
// The chart drawn in three passes over a table of rows (initial table, tree column, bars),
// each row a record of its own: the straightforward form of the chart, kept beside the tests
// to check the chart the program draws (visualizer/lean_chart.hpp) against.
#include <string>
#include <vector>

#include "support/chart_passes/bar_table.hpp"
#include "support/chart_passes/initial_table.hpp"
#include "support/chart_passes/tree_table.hpp"
#include "visualizer.hpp"
#include "visualizer/column_layout.hpp"

namespace vorn::test {

// One line per shown row, without line ends, root first then pre-order.
template <class Name, Size S>
std::vector<std::string> chart_rows(const Visualizer<Name, S>& visualizer) {
  TreeTable<Name, S> tree;
  const auto layout = lay_out_columns(
      visualizer.column_width_distribution, render_initial(visualizer).size_column_width,
      [&](std::size_t max_tree_width) {
        // Every attempt renders afresh from the tree; the earlier tables are discarded.
        tree = render_tree(visualizer, render_initial(visualizer), max_tree_width);
        return tree.tree_column_width;
      });
  const std::size_t size_width = tree.size_column_width;
  const std::size_t tree_width = tree.tree_column_width;
  std::vector<std::string> lines;
  for (const auto& row :
       render_bars(std::move(tree), visualizer.data_tree.size(), layout.bar_width)) {
    lines.push_back(line_of(row, size_width, tree_width, visualizer.bar_alignment));
  }
  return lines;
}

}  // namespace vorn::test
