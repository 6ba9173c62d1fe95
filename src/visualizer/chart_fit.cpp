#include "visualizer/chart_fit.hpp"

#include <fmt/format.h>

namespace vorn {
namespace {

// The option that gives a chart `width` columns, as the user would type it: a line width, or a
// tree column beside the bar that was asked for.
std::string width_option(const ColumnWidthDistribution& distribution, std::size_t width) {
  if (const auto* components =
          std::get_if<ColumnWidthDistribution::Components>(&distribution.value)) {
    return fmt::format("--column-width {} {}", width, components->bar_column_width);
  }
  return fmt::format("--total-width={}", width);
}

// A width as a line's or a tree column's, by the distribution: "20 columns", "a tree column of 3".
std::string width_text(const ColumnWidthDistribution& distribution, std::size_t width) {
  if (std::holds_alternative<ColumnWidthDistribution::Components>(distribution.value)) {
    return fmt::format("a tree column of {}", width);
  }
  return fmt::format("{} columns", width);
}

}  // namespace

ChartFit chart_fit(const ColumnWidthDistribution& distribution,
                   const std::variant<ChartLayout, NoRoomForChart>& layout) {
  if (const auto* none = std::get_if<NoRoomForChart>(&layout)) {
    return {ChartFit::Kind::NoRoom,
            fmt::format("{} cannot hold the chart: showing every entry needs {} ({})",
                        width_text(distribution, none->width),
                        width_text(distribution, none->needed_width),
                        width_option(distribution, none->needed_width))};
  }
  const auto& chart = std::get<ChartLayout>(layout);
  if (chart.deepest == kEveryLevel) return {};
  // Levels count from the root as 1, as --max-depth does. A Total width below 18 is drawn
  // wider than it is, so what is said is of the chart, not of the width given.
  const std::size_t shown = chart.deepest + 1;
  return {ChartFit::Kind::LevelsLeftOut,
          fmt::format("the chart shows {} of its {} levels, the deeper ones left out: every level "
                      "needs {} ({}, or --max-depth={} to stop there)",
                      shown, chart.tree_deepest + 1, width_text(distribution, chart.needed_width),
                      width_option(distribution, chart.needed_width), shown)};
}

}  // namespace vorn
