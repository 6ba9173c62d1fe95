#include "app/json_input.hpp"

#include <unistd.h>

#include <tuple>

#include "app/output.hpp"
#include "data_tree/reflection.hpp"
#include "hardlink/summary_display.hpp"
#include "visualizer.hpp"

namespace vorn {

template <Size S>
Expected<std::string, RuntimeError> visualize_json_tree(JsonTree<S> body,
                                                        typename S::Format bytes_format,
                                                        ColumnWidthDistribution distribution,
                                                        Direction direction, BarAlignment alignment,
                                                        bool escape_control_characters) {
  auto tree = par_try_into_tree(std::move(body.tree));
  if (!tree) return unexpected(RuntimeError{InvalidInputReflection{to_string(tree.error())}});
  Visualizer<std::string, S> visualizer{distribution, *tree,        direction,
                                        alignment,    bytes_format, escape_control_characters};
  std::string text = visualizer.text();

  std::optional<Summary<S>> summary = std::move(body.shared.summary);
  if (!summary && body.shared.details) {
    auto computed = summarize_hardlinks<S>(*body.shared.details, [](const ReflectionEntry<S>& e) {
      return std::tuple{e.size, e.links, e.paths.size()};
    });
    if (!computed) return unexpected(RuntimeError{OtherFailure{computed.error().message()}});
    summary = *computed;
  }
  if (summary) {
    text += summary_display(*summary, bytes_format);
    text += '\n';
  }
  return text;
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
  auto text = std::visit(
      [&]<Size S>(JsonTree<S>& body) -> Expected<std::string, RuntimeError> {
        if constexpr (std::is_same_v<S, Bytes>) {
          return visualize_json_tree<S>(std::move(body), bytes_format, distribution, direction,
                                        alignment, escape_control_characters);
        } else {
          return visualize_json_tree<S>(std::move(body), PlainFormat{}, distribution, direction,
                                        alignment, escape_control_characters);
        }
      },
      data->body);
  if (!text) return unexpected(std::move(text.error()));
  // The same rules as a scan's chart: a reader that went away ends the run quietly.
  return write_chart(*text);
}

}  // namespace vorn
