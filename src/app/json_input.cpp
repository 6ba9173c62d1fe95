#include "app/json_input.hpp"

#include <tbb/task_arena.h>
#include <unistd.h>

#include <tuple>

#include "app/output.hpp"
#include "data_tree/reflection.hpp"
#include "hardlink/summary.hpp"
#include "hardlink/summary_display.hpp"
#include "visualizer.hpp"

namespace vorn {

template <Size S>
Expected<JsonChart<S>, RuntimeError> prepare_json_chart(JsonTree<S> body,
                                                        typename S::Format bytes_format) {
  // One worker: the records come from one heap (the reader's, app.cpp), and workers that
  // free and allocate in it at once wait for its lock more than they work. Alone, the
  // rebuild of the 1M-entry document takes about 60 ms instead of 0.3 to 0.6 s.
  tbb::task_arena alone(1);
  auto tree = alone.execute([&] { return par_try_into_tree(std::move(body.tree)); });
  if (!tree) return unexpected(RuntimeError{InvalidInputReflection{to_string(tree.error())}});
  std::optional<Summary<S>> summary = std::move(body.shared.summary);
  if (!summary && body.shared.details) {
    auto computed = summarize_hardlinks<S>(*body.shared.details, [](const ReflectionEntry<S>& e) {
      return std::tuple{e.size, e.links, e.paths.size()};
    });
    if (!computed) return unexpected(RuntimeError{OtherFailure{computed.error().message()}});
    summary = *computed;
  }
  JsonChart<S> chart{std::move(*tree), {}};
  if (summary) {
    chart.summary = summary_display(*summary, bytes_format);
    chart.summary += '\n';
  }
  return chart;
}

template Expected<JsonChart<Bytes>, RuntimeError> prepare_json_chart(JsonTree<Bytes>, BytesFormat);
template Expected<JsonChart<Blocks>, RuntimeError> prepare_json_chart(JsonTree<Blocks>,
                                                                      PlainFormat);
template Expected<JsonChart<Items>, RuntimeError> prepare_json_chart(JsonTree<Items>, BytesFormat);

Expected<void, RuntimeError> run_json_input(const ChartOutput& mode) {
  auto data = read_json_document(STDIN_FILENO);
  if (!data) return unexpected(RuntimeError{DeserializationFailure{std::move(data.error())}});
  // Every check comes first; the chart is then written as it is made.
  return std::visit(
      [&]<Size S>(JsonTree<S>& body) -> Expected<void, RuntimeError> {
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
        // The same rules as a scan's chart: a reader that went away ends the run quietly.
        return write_chart(visualizer, chart->summary);
      },
      data->body);
}

}  // namespace vorn
