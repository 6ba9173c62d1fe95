#pragma once
// OutputMode: the one product a run writes on standard output, with what each form needs.
#include <variant>

#include "util/bytes_format.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

// The chart, followed by the hardlink summary when there is one.
struct ChartOutput {
  ColumnWidthDistribution column_width_distribution;
  Direction direction = Direction::BottomUp;
  BarAlignment bar_alignment = BarAlignment::Left;
  BytesFormat bytes_format = BytesFormat::MetricUnits;
  // Control characters in names are written as escapes (the chart goes to a terminal).
  bool escape_control_characters = false;
};

// The JSON document, and which parts of the hardlink record go into it.
struct JsonOutput {
  bool shared_details = true;
  bool shared_summary = true;
};

using OutputMode = std::variant<ChartOutput, JsonOutput>;

}  // namespace vorn
