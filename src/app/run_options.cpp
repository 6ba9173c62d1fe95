#include "app/run_options.hpp"

#include <unistd.h>

#include "exclusion/exclusion_filter.hpp"

namespace vorn {

ScanOptions scan_options(const Args& args) {
  exclusion::ExclusionRules rules{
      .patterns = args.exclude, .caches = args.exclude_caches, .hidden = args.exclude_hidden};
  rules.patterns.insert(rules.patterns.end(), args.exclude_from.begin(), args.exclude_from.end());
  return ScanOptions{.quantity = args.quantity,
                     .deduplicate_hardlinks = args.deduplicate_hardlinks,
                     .one_file_system = args.one_file_system,
                     .max_depth = args.max_depth.limit(),
                     .min_ratio = args.min_ratio.value(),
                     .no_sort = args.no_sort,
                     .silent_errors = args.silent_errors,
                     .progress = args.progress,
                     .filter = exclusion::make_exclusion_filter(rules)};
}

ChartOutput chart_output(const Args& args) {
  return ChartOutput{.column_width_distribution = args.column_width_distribution(),
                     .direction = args.top_down ? Direction::TopDown : Direction::BottomUp,
                     .bar_alignment = args.align_right ? BarAlignment::Right : BarAlignment::Left,
                     .bytes_format = args.bytes_format,
                     // Names may carry control characters; on a terminal they must not drive it.
                     .escape_control_characters = ::isatty(STDOUT_FILENO) == 1};
}

OutputMode output_mode(const Args& args) {
  if (args.json_output) {
    return JsonOutput{.shared_details = !args.omit_json_shared_details,
                      .shared_summary = !args.omit_json_shared_summary};
  }
  return chart_output(args);
}

}  // namespace vorn
