#include "app/json_input.hpp"

#include <unistd.h>

#include <tuple>

#include "app/output.hpp"
#include "data_tree/reflection.hpp"
#include "hardlink/summary.hpp"
#include "hardlink/summary_display.hpp"
#include "visualizer.hpp"

namespace vorn {

namespace {

// The text after the chart: the stored summary, or the one computed from the details, with a
// line feed; nothing when the document has neither.
template <Size S>
Expected<std::string, RuntimeError> summary_text(JsonShared<S> shared,
                                                 typename S::Format bytes_format) {
  std::optional<Summary<S>> summary = std::move(shared.summary);
  if (!summary && shared.details) {
    auto computed = summarize_hardlinks<S>(*shared.details, [](const ReflectionEntry<S>& e) {
      return std::tuple{e.size, e.links, e.paths.size()};
    });
    if (!computed) return unexpected(RuntimeError{OtherFailure{computed.error().message()}});
    summary = *computed;
  }
  if (!summary) return std::string();
  return summary_display(*summary, bytes_format) + '\n';
}

}  // namespace

template <Size S>
Expected<JsonChart<S>, RuntimeError> prepare_json_chart(JsonTree<S> body,
                                                        typename S::Format bytes_format) {
  auto tree = par_try_into_tree(std::move(body.tree));
  if (!tree) return unexpected(RuntimeError{InvalidInputReflection{to_string(tree.error())}});
  auto summary = summary_text(std::move(body.shared), bytes_format);
  if (!summary) return unexpected(std::move(summary.error()));
  return JsonChart<S>{std::move(*tree), std::move(*summary)};
}

template Expected<JsonChart<Bytes>, RuntimeError> prepare_json_chart(JsonTree<Bytes>, BytesFormat);
template Expected<JsonChart<Blocks>, RuntimeError> prepare_json_chart(JsonTree<Blocks>,
                                                                      PlainFormat);
template Expected<JsonChart<Items>, RuntimeError> prepare_json_chart(JsonTree<Items>, BytesFormat);

Expected<void, RuntimeError> run_json_input(const ChartOutput& mode) {
  // The tree is rebuilt and checked as the document is read; every check comes before the
  // chart, which is then written as it is made.
  auto document = read_json_chart_document(STDIN_FILENO);
  if (!document) {
    return unexpected(RuntimeError{DeserializationFailure{std::move(document.error())}});
  }
  return std::visit(
      [&]<Size S>(JsonChartBody<S>& body) -> Expected<void, RuntimeError> {
        if (body.excess) return unexpected(RuntimeError{InvalidInputReflection{*body.excess}});
        const auto format = chart_format<S>(mode.bytes_format);
        auto summary = summary_text(std::move(body.shared), format);
        if (!summary) return unexpected(std::move(summary.error()));
        const Visualizer<OsStringDisplay, S> visualizer{
            .column_width_distribution = mode.column_width_distribution,
            .data_tree = body.tree,
            .direction = mode.direction,
            .bar_alignment = mode.bar_alignment,
            .bytes_format = format,
            .escape_control_characters = mode.escape_control_characters};
        // The same rules as a scan's chart: a reader that went away ends the run quietly.
        return write_chart(visualizer, *summary);
      },
      *document);
}

}  // namespace vorn
