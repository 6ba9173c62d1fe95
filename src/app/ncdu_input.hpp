#pragma once
// An ncdu-input run: the chart of an ncdu JSON export read on standard input, drawn as a scan
// of the same entries would draw it.
#include "app/output_mode.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// Reads the export with the quantity, depth limit and hardlink handling of `options`, culls,
// sorts and deduplicates as a scan does, and only then writes the chart (followed by the
// hardlink summary) or the page to standard output. Call it inside the worker pool.
Expected<void, RuntimeError> run_ncdu_input(const ScanOptions& options, const DrawnOutput& output);

}  // namespace vorn
