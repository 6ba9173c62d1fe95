#pragma once
// Scanning mode: fixes the size quantity, the hardlinks handler and the reporter once and
// runs the matching pipeline.
#include "args.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

// Runs the scan-and-show pipeline chosen by the options; call it inside the worker pool.
Expected<void, RuntimeError> run_scan(Args args, ColumnWidthDistribution distribution,
                                      bool escape_control_characters);

}  // namespace vorn
