#pragma once
// OutputMode: the one product a run writes on standard output, with what each form needs.
#include <memory>
#include <variant>

#include "html/page_facts.hpp"
#include "util/bytes_format.hpp"
#include "visualizer/chart_colors.hpp"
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
  // The colours of --color; null for none.
  std::shared_ptr<const ChartColors> colors;
  // The root joins several path arguments (set by the scan that joined them).
  bool joined_root = false;
};

// The JSON document, and which parts of the hardlink record go into it.
struct JsonOutput {
  bool shared_details = true;
  bool shared_summary = true;
};

// The tree as an ncdu JSON export: every entry in listing order, with what the interactive
// peers read of it. It is written from a tree of its own (app/export_scan.hpp), not from the
// tree of sizes the other two are made from.
struct NcduOutput {};

// The self-contained HTML page with a zoomable treemap of the tree, and what it says besides.
using HtmlOutput = html::PageFacts;

// What is made of the tree of sizes once it is culled and sorted.
using TreeOutput = std::variant<ChartOutput, JsonOutput, HtmlOutput>;

using OutputMode = std::variant<ChartOutput, JsonOutput, NcduOutput, HtmlOutput>;

// What a run that reads a tree from standard input draws of it.
using DrawnOutput = std::variant<ChartOutput, HtmlOutput>;

}  // namespace vorn
