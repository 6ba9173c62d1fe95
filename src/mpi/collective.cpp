/*
 * Moves byte buffers between ranks in two rounds: first the lengths, through a fixed-size
 * collective, so that receivers can size their strings, then the bytes. exchange and gather send
 * the bytes through transfer, which relies on both sides knowing the lengths; broadcast_bytes uses
 * MPI_Bcast for both rounds. Apart from the rank and size queries and abort_all, the functions are
 * collective: a rank that skips one leaves others waiting.
 */
#include "mpi/collective.hpp"

#include <mpi.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::mpi {
namespace {

// 2^30 fits MPI's int count, which 2^31 would not. Both sides must cut alike: 2.5 * 2^30 bytes go
// as two full parts and one of 2^29.
constexpr std::size_t kPart = std::size_t{1} << 30;
constexpr int kExchangeTag = 7;

// Sends and receives every buffer in parts of at most kPart bytes; lengths are known.
void transfer(std::vector<std::string>& out, std::vector<std::string>& in) {
  std::vector<MPI_Request> requests;
  auto post = [&](char* data, std::size_t length, int peer, bool send) {
    // An empty buffer posts nothing, on either side. Parts between two ranks share one tag and MPI
    // matches them in posting order, so the nth part lands at the nth offset.
    for (std::size_t at = 0; at < length; at += kPart) {
      const int count = static_cast<int>(std::min(kPart, length - at));
      requests.emplace_back();
      if (send) {
        MPI_Isend(data + at, count, MPI_BYTE, peer, kExchangeTag, MPI_COMM_WORLD, &requests.back());
      } else {
        MPI_Irecv(data + at, count, MPI_BYTE, peer, kExchangeTag, MPI_COMM_WORLD, &requests.back());
      }
    }
  };
  for (std::size_t r = 0; r < in.size(); ++r) {
    post(in[r].data(), in[r].size(), static_cast<int>(r), false);
  }
  for (std::size_t r = 0; r < out.size(); ++r) {
    post(out[r].data(), out[r].size(), static_cast<int>(r), true);
  }
  // Until this returns, the strings must not be resized or moved: MPI still works on their bytes.
  MPI_Waitall(static_cast<int>(requests.size()), requests.data(), MPI_STATUSES_IGNORE);
}

}  // namespace

int world_rank() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int world_size() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

std::vector<std::string> exchange(std::vector<std::string> out) {
  const int size = world_size();
  std::vector<std::uint64_t> sending(static_cast<std::size_t>(size));
  std::vector<std::uint64_t> coming(static_cast<std::size_t>(size));
  for (int r = 0; r < size; ++r) sending[r] = out[r].size();
  MPI_Alltoall(sending.data(), 1, MPI_UINT64_T, coming.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD);
  std::vector<std::string> in(static_cast<std::size_t>(size));
  const int self = world_rank();
  for (int r = 0; r < size; ++r) {
    // A sized slot for this rank would post a receive that no send matches, and the wait would not
    // end.
    if (r != self) in[r].resize(coming[r]);
  }
  // What a rank keeps for itself does not travel.
  std::string own = std::move(out[self]);
  out[self].clear();
  transfer(out, in);
  in[self] = std::move(own);
  return in;
}

std::vector<std::string> gather(std::string bytes) {
  const int size = world_size();
  const std::uint64_t length = bytes.size();
  std::vector<std::uint64_t> lengths(static_cast<std::size_t>(size));
  MPI_Gather(&length, 1, MPI_UINT64_T, lengths.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  std::vector<std::string> none(static_cast<std::size_t>(size));
  if (world_rank() == 0) {
    std::vector<std::string> in(static_cast<std::size_t>(size));
    for (int r = 1; r < size; ++r) in[r].resize(lengths[r]);
    transfer(none, in);
    in[0] = std::move(bytes);
    return in;
  }
  std::vector<std::string> out(static_cast<std::size_t>(size));
  out[0] = std::move(bytes);
  transfer(out, none);
  return {};
}

void abort_all(int status) {
  MPI_Abort(MPI_COMM_WORLD, status);
  std::abort();
}

std::uint64_t sum_saturating(std::uint64_t value) {
  const int size = world_size();
  std::vector<std::uint64_t> all(static_cast<std::size_t>(size));
  // Gathered and added here because MPI_SUM would wrap: 2^63 from each of two ranks would give 0
  // instead of 2^64 - 1.
  MPI_Allgather(&value, 1, MPI_UINT64_T, all.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD);
  std::uint64_t sum = 0;
  for (const std::uint64_t v : all) {
    if (__builtin_add_overflow(sum, v, &sum)) return ~std::uint64_t{0};
  }
  return sum;
}

int broadcast(int value) {
  MPI_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return value;
}

std::string broadcast_bytes(std::string bytes) {
  std::uint64_t length = bytes.size();
  MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  bytes.resize(length);
  for (std::size_t at = 0; at < length; at += kPart) {
    const int count = static_cast<int>(std::min<std::size_t>(kPart, length - at));
    MPI_Bcast(bytes.data() + at, count, MPI_BYTE, 0, MPI_COMM_WORLD);
  }
  return bytes;
}

}  // namespace vorn::mpi
