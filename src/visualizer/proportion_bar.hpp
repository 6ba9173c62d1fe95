#pragma once
// Third chart pass: each shown row's proportion bar, and the layout of a row as one line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/size.hpp"
#include "visualizer/settings.hpp"
#include "visualizer/tree.hpp"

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

// The rounded share of x in total on a bar of `width` characters (0 when total is 0). The
// product is taken in 128 bits, so the rounding holds at every size.
std::size_t bar_length(std::uint64_t x, std::uint64_t total, std::size_t width);

// The bar of a node of `size` at `depth`, with the sizes of its ancestors at depths 1 to 3.
template <Size S>
ProportionBar proportion_bar(S size, std::size_t depth, const std::array<S, 3>& ancestor_sizes,
                             S total, std::size_t width);

// A shown row with its bar.
template <class Name, Size S>
struct BarRow : TreeRow<Name, S> {
  ProportionBar proportion_bar;
};

// Gives every row of the tree table its bar, in the same order, consuming the table's rows.
template <class Name, Size S>
std::vector<BarRow<Name, S>> render_bars(TreeTable<Name, S>&& tree_table, S total,
                                         std::size_t bar_width);

// Appends the row's line (no line feed): size right-aligned in size_column_width, a space, the
// slice left-aligned in tree_column_width, "│", the bar, "│", the percentage in 4 columns.
template <class Name, Size S>
void append_line(std::string& out, const BarRow<Name, S>& row, std::size_t size_column_width,
                 std::size_t tree_column_width, BarAlignment alignment);

// The bytes append_line may write for the row, to reserve once.
template <class Name, Size S>
std::size_t line_capacity(const BarRow<Name, S>& row, std::size_t size_column_width,
                          std::size_t tree_column_width);

}  // namespace vorn
