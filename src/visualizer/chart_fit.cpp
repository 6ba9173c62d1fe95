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

// The width given, as the subject of a sentence, with its verb in `singular` or `plural`.
std::string given_width(const ColumnWidthDistribution& distribution, std::size_t width,
                        std::string_view singular, std::string_view plural) {
  if (std::holds_alternative<ColumnWidthDistribution::Components>(distribution.value)) {
    return fmt::format("a tree column of {} {}", width, singular);
  }
  return fmt::format("{} columns {}", width, plural);
}

}  // namespace

ChartFit chart_fit(const ColumnWidthDistribution& distribution,
                   const std::variant<ChartLayout, NoRoomForChart>& layout) {
  if (const auto* none = std::get_if<NoRoomForChart>(&layout)) {
    return {ChartFit::Kind::NoRoom,
            fmt::format("{} hold the chart: showing every entry needs {} ({})",
                        given_width(distribution, none->width, "cannot", "cannot"),
                        none->needed_width, width_option(distribution, none->needed_width))};
  }
  const auto& chart = std::get<ChartLayout>(layout);
  if (chart.deepest == kEveryLevel) return {};
  // Levels count from the root as 1, as --max-depth does.
  const std::size_t shown = chart.deepest + 1;
  const std::size_t width =
      std::holds_alternative<ColumnWidthDistribution::Components>(distribution.value)
          ? std::get<ColumnWidthDistribution::Components>(distribution.value).tree_column_width
          : std::get<ColumnWidthDistribution::Total>(distribution.value).width;
  return {
      ChartFit::Kind::LevelsLeftOut,
      fmt::format("{} {} of the chart's {} levels, and the deeper ones are left out: every "
                  "level needs {} ({}, or --max-depth={} to stop there)",
                  given_width(distribution, width, "holds", "hold"), shown, chart.tree_deepest + 1,
                  chart.needed_width, width_option(distribution, chart.needed_width), shown)};
}

}  // namespace vorn
