#include "visualizer/share.hpp"

#include <algorithm>

namespace vorn {
namespace {

// A size times a width (or 100) needs up to 128 bits.
__extension__ typedef unsigned __int128 Wide;

// x × scale / total to the nearest whole number, an exact half counting up; total is not 0.
Wide rounded_share(std::uint64_t x, std::uint64_t total, std::uint64_t scale) {
  const auto product = static_cast<Wide>(x) * scale;
  auto quotient = product / total;
  if (2 * (product % total) >= total) ++quotient;
  return quotient;
}

}  // namespace

std::string percentage_text(std::uint64_t size, std::uint64_t total) {
  if (total == 0) return "0%";
  auto percent = rounded_share(size, total, 100);
  // Only a node larger than the root, which a sound tree never has, needs more than 64 bits.
  char digits[48];
  std::size_t n = sizeof digits;
  digits[--n] = '%';
  do {
    digits[--n] = static_cast<char>('0' + static_cast<int>(percent % 10));
    percent /= 10;
  } while (percent != 0);
  return std::string(digits + n, sizeof digits - n);
}

std::size_t bar_length(std::uint64_t x, std::uint64_t total, std::size_t width) {
  if (total == 0) return 0;
  return static_cast<std::size_t>(std::min<Wide>(rounded_share(x, total, width), width));
}

}  // namespace vorn
