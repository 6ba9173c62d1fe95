#pragma once
// Scanning mode of a distributed run: the same choices as run_scan (app/run_scan.hpp), with
// the reporters of a rank: rank 0 prints, the other ranks forward to it.
#include <string>
#include <vector>

#include "app/output_mode.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn::mpi {

// Runs this rank's part of the pipeline the options choose; call it inside the worker pool,
// on every rank. `stats`: write how the work was spread.
Expected<void, RuntimeError> run_mpi_scan(std::vector<std::string> files,
                                          const ScanOptions& options, const OutputMode& output,
                                          bool stats);

}  // namespace vorn::mpi
