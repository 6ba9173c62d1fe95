// Chart assembly: the column layout (visualizer/column_layout.hpp), then the three passes.
#include "visualizer.hpp"

#include "visualizer/column_layout.hpp"
#include "visualizer/initial_table.hpp"
#include "visualizer/lean_chart.hpp"
#include "visualizer/proportion_bar.hpp"
#include "visualizer/tree.hpp"

namespace vorn {
namespace {

template <class Name, Size S>
struct Chart {
  std::vector<BarRow<Name, S>> rows;
  std::size_t size_column_width = 0;
  std::size_t tree_column_width = 0;
};

template <class Name, Size S>
Chart<Name, S> render_chart(const Visualizer<Name, S>& visualizer) {
  TreeTable<Name, S> tree;
  const auto layout = lay_out_columns(
      visualizer.column_width_distribution, render_initial(visualizer).size_column_width,
      [&](std::size_t max_tree_width) {
        // Every attempt renders afresh from the tree; the earlier tables are discarded.
        tree = render_tree(visualizer, render_initial(visualizer), max_tree_width);
        return tree.tree_column_width;
      });
  Chart<Name, S> chart;
  chart.size_column_width = tree.size_column_width;
  chart.tree_column_width = tree.tree_column_width;
  chart.rows = render_bars(std::move(tree), visualizer.data_tree.size(), layout.bar_width);
  return chart;
}

}  // namespace

template <class Name, Size S>
std::vector<std::string> Visualizer<Name, S>::rows() const {
  const auto chart = render_chart(*this);
  std::vector<std::string> lines;
  lines.reserve(chart.rows.size());
  for (const auto& row : chart.rows) {
    std::string line;
    line.reserve(line_capacity(row, chart.size_column_width, chart.tree_column_width));
    append_line(line, row, chart.size_column_width, chart.tree_column_width, bar_alignment);
    lines.push_back(std::move(line));
  }
  return lines;
}

template <class Name, Size S>
std::string Visualizer<Name, S>::text() const {
  // The same lines as rows(), without a row record per node (see lean_chart.hpp).
  return lean_chart_text(*this);
}

template <class Name, Size S>
bool Visualizer<Name, S>::write_text(const ChartSink& sink) const {
  return lean_chart_write(*this, sink);
}

template struct Visualizer<OsStringDisplay, Bytes>;
template struct Visualizer<OsStringDisplay, Blocks>;
template struct Visualizer<std::string, Bytes>;
template struct Visualizer<std::string, Blocks>;
template struct Visualizer<OsStringDisplay, Items>;
template struct Visualizer<std::string, Items>;

}  // namespace vorn
