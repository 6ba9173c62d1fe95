#pragma once
// The chart of a document body as one text, for tests and fuzzing: what a JSON-input run
// writes, without standard input and output.
#include <string>
#include <utility>

#include "app/json_input.hpp"
#include "app/output_mode.hpp"
#include "data_tree.hpp"
#include "data_tree/reflection.hpp"
#include "visualizer.hpp"

namespace vorn::test {

// A document's body made ready to draw: the tree rebuilt from the records and checked, and
// the text that follows the chart. The run itself builds the tree as it reads; this is the
// rebuild the records allow, which the tests and the fuzz targets compare with it.
template <Size S>
struct JsonChart {
  DataTree<std::string, S> tree;
  std::string summary;
};

template <Size S>
Expected<JsonChart<S>, RuntimeError> prepare_json_chart(JsonTree<S> body,
                                                        typename S::Format bytes_format) {
  auto tree = par_try_into_tree(std::move(body.tree));
  if (!tree) return unexpected(RuntimeError{InvalidInputReflection{to_string(tree.error())}});
  auto summary = json_summary_text(std::move(body.shared), bytes_format);
  if (!summary) return unexpected(std::move(summary.error()));
  return JsonChart<S>{std::move(*tree), std::move(*summary)};
}

template <Size S>
Expected<std::string, RuntimeError> visualize_json_tree(JsonTree<S> body, const ChartOutput& mode) {
  const auto format = chart_format<S>(mode.bytes_format);
  auto chart = prepare_json_chart(std::move(body), format);
  if (!chart) return unexpected(std::move(chart.error()));
  const Visualizer<std::string, S> visualizer{
      .column_width_distribution = mode.column_width_distribution,
      .data_tree = chart->tree,
      .direction = mode.direction,
      .bar_alignment = mode.bar_alignment,
      .bytes_format = format,
      .escape_control_characters = mode.escape_control_characters};
  return visualizer.text() + chart->summary;
}

}  // namespace vorn::test
