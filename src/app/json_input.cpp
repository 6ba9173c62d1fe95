#include "app/json_input.hpp"

#include <unistd.h>

#include <tuple>

#include "app/output.hpp"
#include "app/shape_tree.hpp"
#include "app/write_output.hpp"
#include "data_tree/retain.hpp"
#include "hardlink/summary.hpp"
#include "hardlink/summary_display.hpp"

namespace vorn {

template <Size S>
Expected<std::string, RuntimeError> json_summary_text(JsonShared<S> shared,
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

template Expected<std::string, RuntimeError> json_summary_text(JsonShared<Bytes>, BytesFormat);
template Expected<std::string, RuntimeError> json_summary_text(JsonShared<Blocks>, PlainFormat);
template Expected<std::string, RuntimeError> json_summary_text(JsonShared<Items>, BytesFormat);

Expected<void, RuntimeError> run_json_input(const DrawnOutput& output,
                                            const DocumentLimits& limits) {
  // The tree is rebuilt and checked as the document is read; every check comes before the
  // product, which is then written as it is made.
  auto document = read_json_chart_document(STDIN_FILENO);
  if (!document) {
    return unexpected(RuntimeError{DeserializationFailure{std::move(document.error())}});
  }
  return std::visit(
      [&]<Size S>(JsonChartBody<S>& body) -> Expected<void, RuntimeError> {
        if (body.excess) return unexpected(RuntimeError{InvalidInputReflection{*body.excess}});
        // As a scan's chart would show it, in the stored order; the ratio is of the stored root.
        if (limits.max_depth != std::numeric_limits<std::uint64_t>::max()) {
          const std::uint64_t levels = limits.max_depth;
          par_retain_with_depth(body.tree, 0, [levels](const auto&, std::uint64_t depth) {
            return depth + 1 < levels;
          });
        }
        limit_tree(body.tree, ScanOptions{.min_ratio = limits.min_ratio,
                                          .min_size = limits.min_size,
                                          .max_rows = limits.max_rows,
                                          .no_sort = true});
        return std::visit(
            [&](const auto& mode) -> Expected<void, RuntimeError> {
              auto summary =
                  json_summary_text(std::move(body.shared), chart_format<S>(mode.bytes_format));
              if (!summary) return unexpected(std::move(summary.error()));
              // The same rules as a scan's: a chart's reader that went away ends the run
              // quietly.
              return write_drawn(mode, body.tree, *summary);
            },
            output);
      },
      *document);
}

}  // namespace vorn
