#pragma once
// The collective steps after a scan, on all ranks at once, with bytes of any length (MPI
// counts are ints, so long buffers go in parts). Called by the thread that runs the
// pipeline, once the engine has ended; every rank makes the same calls in the same order.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::mpi {

// This process's rank and the number of ranks.
int world_rank();
int world_size();

// Sends out[r] to every rank r (out has one buffer per rank) and returns what every rank sent
// this one, in rank order.
std::vector<std::string> exchange(std::vector<std::string> out);

// Rank 0 gets every rank's bytes, in rank order; the others get nothing.
std::vector<std::string> gather(std::string bytes);

// Rank 0's value on every rank.
int broadcast(int value);

// Rank 0's bytes on every rank (what the others pass is not used).
std::string broadcast_bytes(std::string bytes);

// The sum of every rank's value, saturating at 2^64 - 1, on every rank.
std::uint64_t sum_saturating(std::uint64_t value);

// Ends every rank's process with `status`: for a failure after which the ranks cannot meet
// again.
[[noreturn]] void abort_all(int status);

}  // namespace vorn::mpi
