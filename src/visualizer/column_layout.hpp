#pragma once
// How the line's width is split between the size, tree and bar columns.
//
// A Total width first gives the tree column what is left after the size column and the fixed
// parts, at most width - 17; the bar takes the rest of the line. When the width is too small
// for that, the layout starts again once with fixed Components widths (which always give a bar
// of at least one column), so the tree column is fitted at most twice.
#include <algorithm>
#include <cstddef>
#include <variant>

#include "visualizer/settings.hpp"

namespace vorn {

// The widths a chart is written with.
struct ColumnLayout {
  std::size_t tree_column_width;
  std::size_t bar_width;
};

// Lays out the columns for the widest size text `size_width`. `fit(max_tree_width)` fits the
// tree column into at most that many columns and returns the width it takes; the last call
// is the one the layout uses.
template <class Fit>
ColumnLayout lay_out_columns(ColumnWidthDistribution distribution, std::size_t size_width,
                             Fit&& fit) {
  using Components = ColumnWidthDistribution::Components;
  auto value = distribution.value;
  for (;;) {
    if (const auto* components = std::get_if<Components>(&value)) {
      if (components->bar_column_width == 0) {
        value = Components{components->tree_column_width, 1};
        continue;
      }
      return {fit(components->tree_column_width), components->bar_column_width};
    }
    const auto width = std::get<ColumnWidthDistribution::Total>(value).width;
    const auto minimum = size_width + 7;
    if (width <= minimum) {
      value = Components{minimum, 3};
      continue;
    }
    if (width < 18) {
      value = Components{minimum, 20};
      continue;
    }
    const std::size_t tree_width = fit(std::min(width - 17, width - minimum));
    const auto taken = size_width + tree_width + 7;
    if (width <= taken) {
      value = Components{taken, 1};
      continue;
    }
    return {tree_width, width - taken};
  }
}

}  // namespace vorn
