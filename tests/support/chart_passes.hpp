#pragma once
// The chart drawn in three passes over a table of rows (initial table, tree column, bars),
// each row a record of its own: the straightforward form of the chart, kept beside the tests
// to check the chart the program draws (visualizer/lean_chart.hpp) against.
#include <algorithm>
#include <string>
#include <vector>

#include "support/chart_passes/bar_table.hpp"
#include "support/chart_passes/initial_table.hpp"
#include "support/chart_passes/tree_table.hpp"
#include "visualizer.hpp"
#include "visualizer/column_layout.hpp"

namespace vorn::test {

// The least tree column that shows every row down to `deepest`, by each row's own name.
template <class Name, Size S>
std::size_t rows_need(const Visualizer<Name, S>& visualizer, const InitialTable<Name, S>& table,
                      std::size_t deepest) {
  std::size_t need = 0;
  for (const auto& row : table.rows) {
    if (row.depth > deepest) continue;
    const auto& name = name_text(*row.node.name);
    const std::string shown =
        visualizer.escape_control_characters ? escape_control_characters(name) : std::string(name);
    need = std::max(need, row_need(row.depth, display_width(shown)));
  }
  return need;
}

// One line per shown row, without line ends, root first then pre-order; none when not even the
// root fits.
template <class Name, Size S>
std::vector<std::string> chart_rows(const Visualizer<Name, S>& visualizer) {
  TreeTable<Name, S> tree;
  const auto initial = render_initial(visualizer);
  std::size_t deepest_row = 0;
  for (const auto& row : initial.rows) deepest_row = std::max(deepest_row, row.depth);
  const auto laid_out = lay_out_chart(
      visualizer.column_width_distribution, initial.size_column_width, deepest_row,
      [&](std::size_t deepest) { return rows_need(visualizer, initial, deepest); },
      [&](std::size_t max_tree_width, std::size_t deepest) {
        // Every attempt renders afresh from the tree; the earlier tables are discarded.
        tree = render_tree(visualizer, render_initial(visualizer), max_tree_width, deepest);
        return tree.tree_column_width;
      });
  const auto* layout = std::get_if<ChartLayout>(&laid_out);
  if (layout == nullptr) return {};
  const std::size_t size_width = tree.size_column_width;
  const std::size_t tree_width = tree.tree_column_width;
  std::vector<std::string> lines;
  for (const auto& row :
       render_bars(std::move(tree), visualizer.data_tree.size(), layout->columns.bar_width)) {
    lines.push_back(line_of(row, size_width, tree_width, visualizer.bar_alignment));
  }
  return lines;
}

}  // namespace vorn::test
