#pragma once
// --mpi-stats: how the work was spread, one line per rank on rank 0's standard error.
#include "mpi/engine.hpp"

namespace vorn::mpi {

// Collective: rank 0 writes every rank's line, in rank order, under its status line.
void write_stats(const Engine::Stats& mine);

}  // namespace vorn::mpi
