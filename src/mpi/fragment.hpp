#pragma once
// A fragment: the result of one unit, sent to rank 0. Its header names the unit and the units
// its build gave away in turn; the payload holds, for a unit built as nodes, each entry's
// tree in order (or nothing for an entry a filter left out), and for a unit only measured,
// the sum of the sizes measured here (the units it gave away add theirs).
//
// Rank 0 knows the whole scan is over when every unit named in a header (or by its own
// builds) has arrived and every arrived unit was named: the units form one tree rooted in
// the path arguments, each named once by the build that gave it away, so nothing can still
// be on its way. This counts work made and finished in one place, with no message of its
// own; the fragments are the count.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mpi/frontier.hpp"
#include "mpi/wire.hpp"

namespace vorn::mpi {

struct FragmentHeader {
  UnitKey key;
  std::vector<UnitKey> given;
};

// The header's bytes; the payload is appended to them.
std::string encode_fragment_header(const FragmentHeader& header);

// The header and, in `payload`, what follows it; nothing when the bytes hold no header.
std::optional<FragmentHeader> decode_fragment_header(std::string_view bytes,
                                                     std::string_view& payload);

}  // namespace vorn::mpi
