/*
 * Writes and reads a fragment's header as a run of integers: the unit's rank and id, the number of
 * units given away, then a rank and id for each.
 */
#include "mpi/fragment.hpp"

namespace vorn::mpi {

std::string encode_fragment_header(const FragmentHeader& header) {
  WireWriter out;
  out.u64(header.key.rank);
  out.u64(header.key.id);
  out.u64(header.given.size());
  for (const UnitKey& k : header.given) {
    out.u64(k.rank);
    out.u64(k.id);
  }
  return std::move(out).take();
}

std::optional<FragmentHeader> decode_fragment_header(std::string_view bytes,
                                                     std::string_view& payload) {
  WireReader in(bytes);
  FragmentHeader header;
  header.key.rank = in.u64();
  header.key.id = in.u64();
  const std::uint64_t given = in.u64();
  // The count is checked against the bytes left, at two integers per key, before it sizes the
  // reserve.
  if (!in.can_hold(given, 2)) return std::nullopt;
  header.given.reserve(given);
  for (std::uint64_t i = 0; i < given; ++i) {
    UnitKey k;
    k.rank = in.u64();
    k.id = in.u64();
    header.given.push_back(k);
  }
  if (!in.ok()) return std::nullopt;
  payload = in.rest();
  return header;
}

}  // namespace vorn::mpi
