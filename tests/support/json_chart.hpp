#pragma once
// The chart of a document body as one text, for tests and fuzzing: what a JSON-input run
// writes, without standard input and output.
#include <string>
#include <utility>

#include "app/json_input.hpp"
#include "app/output_mode.hpp"
#include "visualizer.hpp"

namespace vorn::test {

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
