#pragma once
// The write step of each output mode: what a scan does with its final tree and its
// hardlinks handler. One overload per alternative of OutputMode; the export's is written from
// a tree of its own and needs no handler. The two drawn products, the chart and the page, are
// also made from a tree read from standard input, whose summary comes from the document.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/output.hpp"
#include "app/output_mode.hpp"
#include "data_tree.hpp"
#include "data_tree/drop.hpp"
#include "hardlink/subroutines.hpp"
#include "json_data/scan_output.hpp"
#include "ncdu/entry.hpp"
#include "util/bytes_format.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"
#include "visualizer.hpp"

namespace vorn {

// The chart of a final tree, streamed as it is drawn, then `summary` (the hardlink summary,
// or nothing).
template <Size S>
Expected<void, RuntimeError> write_drawn(const ChartOutput& mode,
                                         const DataTree<OsStringDisplay, S>& tree,
                                         std::string_view summary) {
  const Visualizer<OsStringDisplay, S> visualizer{
      .column_width_distribution = mode.column_width_distribution,
      .data_tree = tree,
      .direction = mode.direction,
      .bar_alignment = mode.bar_alignment,
      .bytes_format = chart_format<S>(mode.bytes_format),
      .escape_control_characters = mode.escape_control_characters,
      .colors = mode.colors.get(),
      .joined_root = mode.joined_root};
  return write_chart(visualizer, summary);
}

// The page of a final tree, with `summary` in it; a failed write is a SerializationFailure.
template <Size S>
Expected<void, RuntimeError> write_drawn(const HtmlOutput& mode,
                                         const DataTree<OsStringDisplay, S>& tree,
                                         std::string_view summary);

extern template Expected<void, RuntimeError> write_drawn(const HtmlOutput&,
                                                         const DataTree<OsStringDisplay, Bytes>&,
                                                         std::string_view);
extern template Expected<void, RuntimeError> write_drawn(const HtmlOutput&,
                                                         const DataTree<OsStringDisplay, Blocks>&,
                                                         std::string_view);
extern template Expected<void, RuntimeError> write_drawn(const HtmlOutput&,
                                                         const DataTree<OsStringDisplay, Items>&,
                                                         std::string_view);

// The chart or the page, with the hardlink summary when there is one.
template <Size S, class HardlinksHandler, class Mode>
requires std::is_same_v<Mode, ChartOutput> || std::is_same_v<Mode, HtmlOutput>
    Expected<void, RuntimeError> write_output(const Mode& mode, DataTree<OsStringDisplay, S> tree,
                                              HardlinksHandler hardlinks_handler) {
  const std::string summary = HardlinkSubroutines<HardlinksHandler>::summary_text(
      hardlinks_handler, chart_format<S>(mode.bytes_format));
  auto written = write_drawn(mode, tree, summary);
  par_drop(std::move(tree));
  HardlinkSubroutines<HardlinksHandler>::drop(std::move(hardlinks_handler));
  return written;
}

// The JSON document of the tree, with the parts of the hardlink record the mode asks for.
template <Size S, class HardlinksHandler>
Expected<void, RuntimeError> write_output(const JsonOutput& mode, DataTree<OsStringDisplay, S> tree,
                                          HardlinksHandler hardlinks_handler) {
  auto shared = HardlinkSubroutines<HardlinksHandler>::template json_shared<S>(
      std::move(hardlinks_handler), mode.shared_details, mode.shared_summary);
  return write_scan_json(std::move(tree), std::move(shared.details), std::move(shared.summary));
}

// The ncdu export of a tree scanned for it; a failed write is a SerializationFailure.
Expected<void, RuntimeError> write_output(const NcduOutput& mode,
                                          const DataTree<ncdu::ExportName, Bytes>& tree);

}  // namespace vorn
