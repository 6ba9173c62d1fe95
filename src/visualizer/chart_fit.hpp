#pragma once
// ChartFit: how a chart fitted the width it was given, and what it says when it could not show
// every row.
#include <string>
#include <variant>

#include "visualizer/column_layout.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

struct ChartFit {
  enum class Kind {
    Whole,          // every row is shown
    LevelsLeftOut,  // the levels that fit are shown, the deeper ones left out
    NoRoom,         // not even the root fits: nothing is shown
  };
  Kind kind = Kind::Whole;
  // For the last two, one line saying why and what width shows every row (no line feed).
  std::string message;
};

// The fit of a chart laid out by lay_out_chart for `distribution`.
ChartFit chart_fit(const ColumnWidthDistribution& distribution,
                   const std::variant<ChartLayout, NoRoomForChart>& layout);

}  // namespace vorn
