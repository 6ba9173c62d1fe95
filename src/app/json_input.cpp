#include "app/json_input.hpp"

#include <unistd.h>

#include <tuple>

#include "app/output.hpp"
#include "data_tree/reflection.hpp"
#include "hardlink/summary_display.hpp"
#include "visualizer.hpp"

namespace vorn {

namespace {

// The rebuilt, checked tree and the summary text that follows the chart.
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

}  // namespace

template <Size S>
Expected<std::string, RuntimeError> visualize_json_tree(JsonTree<S> body,
                                                        typename S::Format bytes_format,
                                                        ColumnWidthDistribution distribution,
                                                        Direction direction, BarAlignment alignment,
                                                        bool escape_control_characters) {
  auto chart = prepare_json_chart(std::move(body), bytes_format);
  if (!chart) return unexpected(std::move(chart.error()));
  Visualizer<std::string, S> visualizer{distribution, chart->tree,  direction,
                                        alignment,    bytes_format, escape_control_characters};
  return visualizer.text() + chart->summary;
}

template Expected<std::string, RuntimeError> visualize_json_tree<Bytes>(
    JsonTree<Bytes>, BytesFormat, ColumnWidthDistribution, Direction, BarAlignment, bool);
template Expected<std::string, RuntimeError> visualize_json_tree<Blocks>(
    JsonTree<Blocks>, PlainFormat, ColumnWidthDistribution, Direction, BarAlignment, bool);

Expected<void, RuntimeError> run_json_input(ColumnWidthDistribution distribution,
                                            BytesFormat bytes_format, Direction direction,
                                            BarAlignment alignment,
                                            bool escape_control_characters) {
  auto data = read_json_document(STDIN_FILENO);
  if (!data) return unexpected(RuntimeError{DeserializationFailure{std::move(data.error())}});
  // Every check comes first; the chart is then written as it is made.
  return std::visit(
      [&]<Size S>(JsonTree<S>& body) -> Expected<void, RuntimeError> {
        typename S::Format format{};
        if constexpr (std::is_same_v<S, Bytes>) format = bytes_format;
        auto chart = prepare_json_chart(std::move(body), format);
        if (!chart) return unexpected(std::move(chart.error()));
        const Visualizer<std::string, S> visualizer{
            distribution, chart->tree, direction, alignment, format, escape_control_characters};
        // The same rules as a scan's chart: a reader that went away ends the run quietly.
        Expected<void, RuntimeError> written;
        visualizer.write_text([&](std::string_view piece) {
          written = write_chart(piece);
          return written.has_value();
        });
        if (!written) return written;
        return write_chart(chart->summary);
      },
      data->body);
}

}  // namespace vorn
