#pragma once
// How the line's width is split between the size, tree and bar columns.
//
// A Total width first gives the tree column what is left after the size column and the fixed
// parts, at most width - 17; the bar takes the rest of the line. When the width is too small
// for that, the layout starts again once with fixed Components widths (which always give a bar
// of at least one column), so the tree column is fitted at most twice.
//
// That layout leaves out a row whose depth leaves no room for its name, and with it the row's
// subtree. When it would leave out any row, the chart is laid out again so that it does not:
// the names and the bar give way first. The tree column is widened to what the deepest rows
// need, with their names cut to "...", and a Total width takes those columns from the bar,
// down to a bar of one column. When even that cannot hold every level, the chart shows the
// levels that fit, all of them, and says so; when not even the root fits, it shows nothing and
// says what width it needs. A width at which the first layout shows every row keeps it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "visualizer/settings.hpp"

namespace vorn {

// The widths a chart is written with.
struct ColumnLayout {
  std::size_t tree_column_width;
  std::size_t bar_width;
  // The limit the names were fitted to (the last fit of the layout).
  std::size_t max_tree_width = 0;
  // The line width the bar was taken from, when the layout ended on a Total width.
  std::optional<std::size_t> total_width;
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
      return {fit(components->tree_column_width), components->bar_column_width,
              components->tree_column_width, std::nullopt};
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
    const std::size_t max_tree_width = std::min(width - 17, width - minimum);
    const std::size_t tree_width = fit(max_tree_width);
    const auto taken = size_width + tree_width + 7;
    if (width <= taken) {
      value = Components{taken, 1};
      continue;
    }
    return {tree_width, width - taken, max_tree_width, width};
  }
}

// Every level of the tree: no row is left out for its depth.
inline constexpr std::size_t kEveryLevel = std::numeric_limits<std::size_t>::max();

// A chart laid out for its width: the columns, and the deepest level shown.
struct ChartLayout {
  ColumnLayout columns;
  // Rows deeper than this (the root's depth being 0) are left out; kEveryLevel for none.
  std::size_t deepest = kEveryLevel;
  // The tree's deepest row, and what it takes to show every row: the line width for a Total
  // layout, the tree column's width for a Components one.
  std::size_t tree_deepest = 0;
  std::size_t needed_width = 0;
};

// Why a chart shows nothing: not even its root fits.
struct NoRoomForChart {
  // The width it was given and the width that shows every row; a line width for a Total
  // layout, a tree column's width otherwise.
  std::size_t width;
  std::size_t needed_width;
  bool total;
};

// The least width of a tree column that shows a row of `depth` ancestors whose name is
// `name_width` columns wide: the whole name, or one column of it and "...".
inline std::size_t row_need(std::size_t depth, std::size_t name_width) {
  return 2 * depth + 3 + std::min<std::size_t>(name_width, 4);
}

// Lays the chart out (see the top of this file). `need(deepest)` is the greatest row_need of
// the rows down to that depth; `fit(max_tree_width, deepest)` fits those rows as
// lay_out_columns' fit does. `tree_deepest` is the depth of the tree's deepest row.
template <class Need, class Fit>
std::variant<ChartLayout, NoRoomForChart> lay_out_chart(ColumnWidthDistribution distribution,
                                                        std::size_t size_width,
                                                        std::size_t tree_deepest, Need&& need,
                                                        Fit&& fit) {
  const ColumnLayout first = lay_out_columns(
      distribution, size_width, [&](std::size_t max_width) { return fit(max_width, kEveryLevel); });
  const std::size_t every_row = need(kEveryLevel);
  // What to say is about the width given: a line's for a Total width, even when it was too
  // small for anything but a fixed layout, the tree column's for Components.
  const auto* given_total = std::get_if<ColumnWidthDistribution::Total>(&distribution.value);
  ChartLayout layout{.columns = first, .deepest = kEveryLevel, .tree_deepest = tree_deepest};
  layout.needed_width = given_total ? size_width + every_row + 8 : every_row;
  if (every_row <= first.max_tree_width) return layout;

  // The widest tree column the line allows: a bar of one column for a Total width. (A Total
  // width below 18 is drawn with fixed widths; their tree column stays: grown to what every
  // row needs, the chart of a deep tree would be quadratic in its depth.)
  const std::size_t fixed = size_width + 8;
  const std::size_t limit =
      first.total_width ? std::max(*first.total_width > fixed ? *first.total_width - fixed : 0,
                                   first.max_tree_width)
                        : first.max_tree_width;
  std::optional<std::size_t> deepest;
  if (every_row <= limit) {
    deepest = kEveryLevel;
  } else if (limit >= 3 && tree_deepest > 0) {
    // A row at depth d needs from 2d + 3 to 2d + 7 columns, so only the two or three depths
    // below the first that cannot fit at all are worth asking about; every level down to
    // (limit - 7) / 2 fits.
    for (std::size_t d = std::min((limit - 3) / 2, tree_deepest - 1);; --d) {
      if (need(d) <= limit) {
        deepest = d;
        break;
      }
      if (d == 0) break;
    }
  }
  if (!deepest) {
    return NoRoomForChart{given_total ? given_total->width : first.max_tree_width,
                          layout.needed_width, given_total != nullptr};
  }
  const std::size_t max_tree_width =
      std::max(std::min(first.max_tree_width, limit), need(*deepest));
  layout.deepest = *deepest;
  layout.columns.max_tree_width = max_tree_width;
  layout.columns.tree_column_width = fit(max_tree_width, *deepest);
  if (first.total_width) {
    const std::size_t taken = size_width + layout.columns.tree_column_width + 7;
    layout.columns.bar_width = *first.total_width > taken ? *first.total_width - taken : 1;
  }
  return layout;
}

}  // namespace vorn
