/*
 * Each rank packs its six counters into one buffer, the buffers are gathered, and a line is
 * written for each one received, numbered by its position.
 */
#include "mpi/stats.hpp"

#include <fmt/format.h>

#include "mpi/collective.hpp"
#include "mpi/wire.hpp"
#include "reporter/status_board.hpp"

namespace vorn::mpi {

void write_stats(const Engine::Stats& mine) {
  WireWriter out;
  for (const std::uint64_t v : {mine.units_taken, mine.units_given, mine.requests_sent,
                                mine.messages_sent, mine.bytes_sent, mine.joined_links}) {
    out.u64(v);
  }
  const auto all = gather(std::move(out).take());
  for (std::size_t r = 0; r < all.size(); ++r) {
    WireReader in(all[r]);
    // Each initializer finishes before the next begins, so these reads follow the order of the
    // list written above; the two must change together.
    const std::uint64_t taken = in.u64(), given = in.u64(), asked = in.u64(), messages = in.u64(),
                        bytes = in.u64(), links = in.u64();
    GLOBAL_STATUS_BOARD.permanent_message(
        fmt::format("[mpi] rank {}: took {} units, gave {}, asked {} times, sent {} messages of "
                    "{} bytes, joined {} files linked on several ranks",
                    r, taken, given, asked, messages, bytes, links));
  }
}

}  // namespace vorn::mpi
