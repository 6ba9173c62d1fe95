#pragma once
// The command line resolved once into what a run needs: how to scan and what to write.
#include "app/output_mode.hpp"
#include "args.hpp"
#include "fs_tree_builder/scan_options.hpp"

namespace vorn {

// The scan settings of the command line.
ScanOptions scan_options(const Args& args);

// The chart settings: widths from the options or the terminal, and escaping when standard
// output is a terminal.
ChartOutput chart_output(const Args& args);

// The product a scan writes: the JSON document with --json-output, the page with
// --html-output, the export with --ncdu-output, else the chart.
OutputMode output_mode(const Args& args);

// What a run that reads a tree from standard input draws: the page with --html-output, else
// the chart.
DrawnOutput drawn_output(const Args& args);

}  // namespace vorn
