#pragma once
// A node's share of the root's size, as the percentage column and the bar lengths show it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// The share of `size` in `total` as a rounded percentage ("33%"; "0%" when total is 0).
// The product is taken in 128 bits, so the rounding holds at every size.
std::string percentage_text(std::uint64_t size, std::uint64_t total);

// The rounded share of x in total on a bar of `width` characters (0 when total is 0), at most
// `width`. The product is taken in 128 bits, so the rounding holds at every size.
std::size_t bar_length(std::uint64_t x, std::uint64_t total, std::size_t width);

}  // namespace vorn
