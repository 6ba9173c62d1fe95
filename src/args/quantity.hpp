#pragma once
// --quantity: which aspect of a file is measured.
#include <array>
#include <string_view>

namespace vorn {

enum class Quantity { ApparentSize, BlockSize, BlockCount };

// One command-line value of an enumerated option.
template <class E>
struct PossibleValue {
  E value;
  std::string_view name;
  std::string_view hidden_alias;
  std::string_view help;
};

inline constexpr std::array<PossibleValue<Quantity>, 3> kQuantityValues{{
    {Quantity::ApparentSize, "apparent-size", "len", "Measure apparent sizes"},
    {Quantity::BlockSize, "block-size", "blksize", "Measure block sizes (block-count * 512B)"},
    {Quantity::BlockCount, "block-count", "blocks", "Count numbers of blocks"},
}};

}  // namespace vorn
