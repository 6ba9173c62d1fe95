#pragma once
// Scanning mode: fixes the size quantity, the hardlinks handler and the reporter once and
// runs the matching pipeline.
#include <string>
#include <vector>

#include "app/output_mode.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// Runs the scan-and-show pipeline chosen by the options; call it inside the worker pool.
Expected<void, RuntimeError> run_scan(std::vector<std::string> files, const ScanOptions& options,
                                      const OutputMode& output);

}  // namespace vorn
