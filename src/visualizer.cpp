// Chart assembly.
//
// The available width is split between the size, tree and bar columns. A Total width first
// gives the tree column what is left after the size column and the fixed parts, at most
// width - 17; the bar takes the rest of the line. When the width is too small for that, the
// layout starts again once with fixed Components widths (which always give a bar of at least
// one column), so rendering runs at most twice.
#include "visualizer.hpp"

#include <algorithm>
#include <variant>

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
  using Components = ColumnWidthDistribution::Components;
  auto distribution = visualizer.column_width_distribution.value;
  for (;;) {
    auto initial = render_initial(visualizer);
    TreeTable<Name, S> tree;
    std::size_t bar_width = 0;
    if (const auto* components = std::get_if<Components>(&distribution)) {
      if (components->bar_column_width == 0) {
        distribution = Components{components->tree_column_width, 1};
        continue;
      }
      tree = render_tree(visualizer, std::move(initial), components->tree_column_width);
      bar_width = components->bar_column_width;
    } else {
      const auto width = std::get<ColumnWidthDistribution::Total>(distribution).width;
      const auto minimum = initial.size_column_width + 7;
      if (width <= minimum) {
        distribution = Components{minimum, 3};
        continue;
      }
      if (width < 18) {
        distribution = Components{minimum, 20};
        continue;
      }
      tree = render_tree(visualizer, std::move(initial), std::min(width - 17, width - minimum));
      const auto taken = tree.size_column_width + tree.tree_column_width + 7;
      if (width <= taken) {
        distribution = Components{taken, 1};
        continue;
      }
      bar_width = width - taken;
    }
    Chart<Name, S> chart;
    chart.size_column_width = tree.size_column_width;
    chart.tree_column_width = tree.tree_column_width;
    chart.rows = render_bars(std::move(tree), visualizer.data_tree.size(), bar_width);
    return chart;
  }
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

}  // namespace vorn
