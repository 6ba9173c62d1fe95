#pragma once
// A row's proportion bar: how many characters of each shade it has, and its text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/size.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

// One bar character, from the most to the least filled.
enum class ProportionBarBlock : std::uint8_t { Level0, Level1, Level2, Level3, Level4 };

// "█", "▓", "▒", "░" or " ".
std::string_view text(ProportionBarBlock block);

// How many characters of each block a bar has; they add up to the bar width.
struct ProportionBar {
  std::size_t level0 = 0;
  std::size_t level1 = 0;
  std::size_t level2 = 0;
  std::size_t level3 = 0;
  std::size_t level4 = 0;

  friend bool operator==(const ProportionBar&, const ProportionBar&) = default;
};

// A bar with its alignment: Left starts with the full blocks, Right ends with them.
struct ProportionBarDisplay {
  ProportionBar bar;
  BarAlignment alignment = BarAlignment::Left;

  void append_text(std::string& out) const;
  std::string text() const;
};

// The bar of a node of `size` at `depth`, with the sizes of its ancestors at depths 1 to 3.
template <Size S>
ProportionBar proportion_bar(S size, std::size_t depth, const std::array<S, 3>& ancestor_sizes,
                             S total, std::size_t width);

}  // namespace vorn
