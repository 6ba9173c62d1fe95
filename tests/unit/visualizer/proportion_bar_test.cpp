#include "visualizer/proportion_bar.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "unit/visualizer/chart_fixture.hpp"

namespace vorn {
namespace {

using namespace vorn::test;

ProportionBar bar_of(std::uint64_t size, std::size_t depth, std::array<std::uint64_t, 3> up,
                     std::uint64_t root, std::size_t width) {
  return proportion_bar(Bytes{size}, depth, {Bytes{up[0]}, Bytes{up[1]}, Bytes{up[2]}}, Bytes{root},
                        width);
}

TEST(ProportionBar, ShadesShowTheAncestorsAtDepthsOneToThree) {
  struct Case {
    std::uint64_t size;
    std::size_t depth;
    std::array<std::uint64_t, 3> up;
    ProportionBar bar;
  };
  const Case cases[] = {
      {1000, 0, {0, 0, 0}, {21, 0, 0, 0, 0}},  // the root
      {600, 1, {0, 0, 0}, {13, 0, 0, 0, 8}},   // depth 1: no shade
      {300, 2, {600, 0, 0}, {6, 0, 0, 7, 8}},  // depth 2: light shade up to the parent
      {100, 4, {600, 400, 200}, {2, 2, 4, 5, 8}},
      {100, 7, {600, 400, 200}, {2, 2, 4, 5, 8}},  // deeper ancestors are never drawn
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bar_of(c.size, c.depth, c.up, 1000, 21), c.bar) << c.size << " at " << c.depth;
  }
}

TEST(ProportionBar, RootOfSizeZeroIsAllSpaces) {
  EXPECT_EQ(bar_of(0, 0, {0, 0, 0}, 0, 5), (ProportionBar{0, 0, 0, 0, 5}));
}

TEST(ProportionBar, ChildLargerThanItsAncestorStillFillsTheWidthExactly) {
  // Not a sound tree; the bar must still be 21 characters, not a wrapped count.
  const auto bar = bar_of(900, 2, {300, 0, 0}, 1000, 21);
  EXPECT_EQ(bar.level0 + bar.level1 + bar.level2 + bar.level3 + bar.level4, 21u);
}

TEST(ProportionBarDisplay, AlignmentOrdersTheRuns) {
  const ProportionBar bar{1, 1, 1, 1, 2};
  EXPECT_EQ((ProportionBarDisplay{bar, BarAlignment::Left}.text()), "█▓▒░  ");
  EXPECT_EQ((ProportionBarDisplay{bar, BarAlignment::Right}.text()), "  ░▒▓█");
}

}  // namespace
}  // namespace vorn
