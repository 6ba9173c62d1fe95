#pragma once
// --quantity: which aspect of a file is measured.
#include <array>
#include <string_view>

#include "args/possible_value.hpp"

namespace vorn {

enum class Quantity { ApparentSize, BlockSize, BlockCount };

inline constexpr std::array<PossibleValue<Quantity>, 3> kQuantityValues{{
    {Quantity::ApparentSize, "apparent-size", "len", "Measure apparent sizes"},
    {Quantity::BlockSize, "block-size", "blksize", "Measure block sizes (block-count * 512B)"},
    {Quantity::BlockCount, "block-count", "blocks", "Count numbers of blocks"},
}};

}  // namespace vorn
