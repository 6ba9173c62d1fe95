#include "app/run_options.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "app/run_steps.hpp"
#include "exclusion/exclusion_filter.hpp"

namespace vorn {

ScanOptions scan_options(const Args& args) {
  exclusion::ExclusionRules rules{
      .patterns = args.exclude, .caches = args.exclude_caches, .hidden = args.exclude_hidden};
  rules.patterns.insert(rules.patterns.end(), args.exclude_from.begin(), args.exclude_from.end());
  // An export holds every entry at every level, and its readers deduplicate hardlinks
  // themselves: none of the chart's limits applies, and no argument is dropped as overlapping.
  const bool whole = args.ncdu_output;
  return ScanOptions{
      .quantity = args.quantity,
      .deduplicate_hardlinks = args.deduplicate_hardlinks && !whole,
      .one_file_system = args.one_file_system,
      .max_depth = whole ? std::numeric_limits<std::uint64_t>::max() : args.max_depth.limit(),
      .min_ratio = whole ? 0.0f : args.min_ratio.value(),
      .min_size = whole ? 0 : args.min_size,
      .max_rows = whole ? 0 : args.max_rows.value_or(0),
      .no_sort = args.no_sort,
      .silent_errors = args.silent_errors,
      .progress = args.progress,
      .filter = exclusion::make_exclusion_filter(rules)};
}

namespace {

// A link met in a scan whose target is missing: stat follows it, and fails.
bool link_target_missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0;
}

// The colours of --color: "always", or "auto" on a terminal when NO_COLOR is not set (a config
// file's or the command line's "always" wins over NO_COLOR, as no-color.org asks).
std::shared_ptr<const ChartColors> chart_colors(const Args& args, bool terminal) {
  const bool on = args.color == ColorWhen::Always ||
                  (args.color == ColorWhen::Auto && terminal && !args.no_color_env);
  if (!on) return nullptr;
  auto colors = std::make_shared<ChartColors>(
      ChartColors{.names = NameColors::from(args.ls_colors ? &*args.ls_colors : nullptr)});
  // Only a scan's tree is the file system's.
  if (!reads_input(args)) colors->link_target_missing = link_target_missing;
  return colors;
}

}  // namespace

ChartOutput chart_output(const Args& args) {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return ChartOutput{.column_width_distribution = args.column_width_distribution(),
                     .direction = args.top_down ? Direction::TopDown : Direction::BottomUp,
                     .bar_alignment = args.align_right ? BarAlignment::Right : BarAlignment::Left,
                     .bytes_format = args.bytes_format,
                     // Names may carry control characters; on a terminal they must not drive it.
                     .escape_control_characters = terminal,
                     .colors = chart_colors(args, terminal)};
}

namespace {

// The page's settings. Its tree is whole below the depth limit when no cull applies: a scan
// or an export read with --min-ratio=0. A document was shaped by the run that wrote it.
HtmlOutput html_output(const Args& args) {
  HtmlOutput page{.paths = args.files,
                  .bytes_format = args.bytes_format,
                  .date = static_cast<std::time_t>(args.page_date.seconds)};
  for (const auto& value : kQuantityValues) {
    if (value.value == args.quantity && !args.json_input) page.quantity = value.name;
  }
  if (!args.json_input && args.min_ratio.value() == 0.0f) page.whole_below = args.max_depth.limit();
  return page;
}

}  // namespace

DrawnOutput drawn_output(const Args& args) {
  if (args.html_output) return html_output(args);
  return chart_output(args);
}

OutputMode output_mode(const Args& args) {
  if (args.ncdu_output) return NcduOutput{};
  if (args.html_output) return html_output(args);
  if (args.json_output) {
    return JsonOutput{.shared_details = !args.omit_json_shared_details,
                      .shared_summary = !args.omit_json_shared_summary};
  }
  return chart_output(args);
}

}  // namespace vorn
