#pragma once
// Third chart pass: each shown row's proportion bar, and the layout of a row as one line.
#include <cstddef>
#include <string>
#include <vector>

#include "support/chart_passes/tree_table.hpp"
#include "visualizer/proportion_bar.hpp"
#include "visualizer/settings.hpp"

namespace vorn::test {

// A shown row with its bar.
template <class Name, Size S>
struct BarRow : TreeRow<Name, S> {
  ProportionBar proportion_bar;
};

// Gives every row of the tree table its bar, in the same order, consuming the table's rows.
template <class Name, Size S>
std::vector<BarRow<Name, S>> render_bars(TreeTable<Name, S>&& tree_table, S total,
                                         std::size_t bar_width) {
  // Taken over so that the tree rows are freed when this pass ends.
  auto tree_rows = std::move(tree_table.rows);
  std::vector<BarRow<Name, S>> rows;
  rows.reserve(tree_rows.size());
  for (auto& row : tree_rows) {
    const auto bar = proportion_bar(row.node.size, row.depth, row.ancestor_sizes, total, bar_width);
    rows.push_back(BarRow<Name, S>{std::move(row), bar});
  }
  return rows;
}

// The row's line (no line feed): size right-aligned in size_column_width, a space, the slice
// left-aligned in tree_column_width, "│", the bar, "│", the percentage in 4 columns.
template <class Name, Size S>
std::string line_of(const BarRow<Name, S>& row, std::size_t size_column_width,
                    std::size_t tree_column_width, BarAlignment alignment) {
  const auto& slice = row.tree_horizontal_slice;
  std::string out;
  // Size texts are ASCII: their length is their width.
  if (row.size_text.size() < size_column_width) {
    out.append(size_column_width - row.size_text.size(), ' ');
  }
  out += row.size_text;
  out += ' ';
  slice.append_text(out);
  const auto slice_width = slice.width();
  if (slice_width < tree_column_width) out.append(tree_column_width - slice_width, ' ');
  out += "│";
  ProportionBarDisplay{row.proportion_bar, alignment}.append_text(out);
  out += "│";
  if (row.percentage_text.size() < 4) out.append(4 - row.percentage_text.size(), ' ');
  out += row.percentage_text;
  return out;
}

}  // namespace vorn::test
