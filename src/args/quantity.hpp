#pragma once
// --quantity: which aspect of a file is measured.
#include <array>
#include <string_view>

#include "args/possible_value.hpp"

namespace vorn {

enum class Quantity { ApparentSize, BlockSize, BlockCount, ItemCount };

inline constexpr std::array<PossibleValue<Quantity>, 4> kQuantityValues{{
    {Quantity::ApparentSize, "apparent-size", "len", "Measure apparent sizes"},
    {Quantity::BlockSize, "block-size", "blksize", "Measure block sizes (block-count * 512B)"},
    {Quantity::BlockCount, "block-count", "blocks", "Count numbers of blocks"},
    // du names the same count --inodes.
    {Quantity::ItemCount, "item-count", "inodes",
     "Count files and directories, each directory with what it holds"},
}};

}  // namespace vorn
