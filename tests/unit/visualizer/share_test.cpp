/*
 * Checks how a size's share of a total is rounded, as percentage text and as a bar length, from a
 * zero total up to the largest 64-bit values.
 */
#include "visualizer/share.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vorn {
namespace {

constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

TEST(PercentageText, RoundsHalvesUpAndHoldsAtEverySize) {
  struct Case {
    std::uint64_t size, total;
    const char* text;
  };
  // 1 of 200 is exactly 0.5% and gives 1%; 1 of 201 falls just short. kMax / 200 truncates to just
  // under half a percent, so the + 1 is needed to reach 1%.
  const Case cases[] = {
      {1, 3, "33%"},
      {1, 200, "1%"},
      {1, 201, "0%"},
      {2, 3, "67%"},
      {0, 0, "0%"},
      {7, 0, "0%"},
      {1000, 1000, "100%"},
      {kMax, kMax, "100%"},
      {kMax / 2, kMax, "50%"},
      {kMax / 3, kMax, "33%"},
      {kMax / 200 + 1, kMax, "1%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentage_text(c.size, c.total), c.text) << c.size << " of " << c.total;
  }
}

TEST(BarLength, RoundsHalvesUpAndHoldsAtEverySize) {
  struct Case {
    std::uint64_t x, total;
    std::size_t width, length;
  };
  // In the kMax rows wider than 1, x * width does not fit in 64 bits, so a plain product would
  // wrap.
  const Case cases[] = {
      {600, 1000, 21, 13},  // 12.6
      {400, 1000, 21, 8},   // 8.4
      {1, 2, 1, 1},         // an exact half counts up
      {5, 0, 21, 0},
      {kMax, kMax, 10, 10},
      {kMax / 2 + 1, kMax, 10, 5},
      {kMax / 2 + 1, kMax, 1, 1},
      {kMax, kMax, std::numeric_limits<std::size_t>::max(),
       std::numeric_limits<std::size_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bar_length(c.x, c.total, c.width), c.length) << c.x << " of " << c.total;
  }
}

}  // namespace
}  // namespace vorn
