#pragma once
// Display settings of the chart: direction, bar alignment and column widths.
#include <cstddef>
#include <variant>

namespace vorn {

enum class Direction { BottomUp = 0, TopDown = 1 };
enum class BarAlignment { Left = 0, Right = 1 };

struct ColumnWidthDistribution {
  // The whole line is `width` columns; the chart divides it.
  struct Total {
    std::size_t width;
    friend bool operator==(const Total&, const Total&) = default;
  };
  // The tree column is at most tree_column_width; the bar is exactly bar_column_width.
  struct Components {
    std::size_t tree_column_width;
    std::size_t bar_column_width;
    friend bool operator==(const Components&, const Components&) = default;
  };
  std::variant<Total, Components> value;
  friend bool operator==(const ColumnWidthDistribution&, const ColumnWidthDistribution&) = default;
};

}  // namespace vorn
