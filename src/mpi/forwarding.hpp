#pragma once
// What the reporters of a distributed run hand to the engine: the error lines of ranks other
// than 0, which rank 0 writes, and rank 0's progress line, which shows every rank's counters
// summed. The reporters take plain functions, so the engine of the running scan is named
// here once, for as long as it runs.
#include "mpi/engine.hpp"
#include "reporter/error_report.hpp"
#include "reporter/progress_and_error_reporter.hpp"

namespace vorn::mpi {

// Names the engine of the scan (null once it ended); the functions below use it.
void set_forwarding_engine(Engine* engine);

// The printing error callback of ranks other than 0: the whole line goes to rank 0.
void forward_error_report(ErrorReport report);

// Rank 0's progress callback: its own counters plus the other ranks' last reported ones.
template <Size S>
void print_summed_progress(const ProgressReport<S>& local);

// The progress callback of the other ranks: their counters travel in the engine's reports.
template <Size S>
void keep_progress(const ProgressReport<S>&) {}

}  // namespace vorn::mpi
