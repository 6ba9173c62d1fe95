#pragma once
// The record of a run's inputs as rank 0 hands it to the other ranks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args/inputs.hpp"

namespace vorn::mpi {

// The byte form of a record.
std::string encode_inputs(const std::vector<InputAnswer>& answers);

// The record back; nothing when the bytes are not a record.
std::optional<std::vector<InputAnswer>> decode_inputs(std::string_view bytes);

// Rank 0's record on every rank: rank 0 passes its own, the others get it. Collective.
std::vector<InputAnswer> share_inputs(const std::vector<InputAnswer>& answers);

}  // namespace vorn::mpi
