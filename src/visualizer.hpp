#pragma once
// Visualizer: the chart of a final tree. It borrows the tree; text() and write_text() draw
// the lines in the order of the direction (visualizer/lean_chart.hpp).
#include <functional>
#include <string>
#include <string_view>

#include "data_tree.hpp"
#include "util/bytes_format.hpp"
#include "util/os_string_display.hpp"
#include "visualizer/chart_colors.hpp"
#include "visualizer/chart_fit.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

// The text a name is drawn with.
inline std::string name_text(const OsStringDisplay& name) {
  return name.text();
}
inline const std::string& name_text(const std::string& name) {
  return name;
}

// Takes one piece of chart text; false stops the writing.
using ChartSink = std::function<bool(std::string_view)>;

template <class Name, Size S>
struct Visualizer {
  ColumnWidthDistribution column_width_distribution;
  const DataTree<Name, S>& data_tree;
  Direction direction = Direction::BottomUp;
  BarAlignment bar_alignment = BarAlignment::Left;
  typename S::Format bytes_format{};
  // Write control characters in names as escapes (set when the chart goes to a terminal, so
  // that a file name cannot drive it); widths are then measured on the escaped text.
  bool escape_control_characters = false;
  // Colours for the names, bars and shares; null for none (the text of every width is the
  // same either way but for the escape sequences).
  const ChartColors* colors = nullptr;
  // The root joins the path arguments: its children's names are their paths.
  bool joined_root = false;

  // One line per shown row, each followed by "\n": root first then pre-order with TopDown,
  // the same lines reversed (root last) with BottomUp.
  std::string text() const;
  // text() handed to `sink` in pieces of whole lines as it is made, so the chart of a large
  // tree is never held whole; false when the sink stopped it. `fit`, when given, tells how the
  // chart fitted its width (nothing is written when not even the root fits).
  bool write_text(const ChartSink& sink, ChartFit* fit = nullptr) const;
};

extern template struct Visualizer<OsStringDisplay, Bytes>;
extern template struct Visualizer<OsStringDisplay, Blocks>;
extern template struct Visualizer<std::string, Bytes>;
extern template struct Visualizer<std::string, Blocks>;
extern template struct Visualizer<OsStringDisplay, Items>;
extern template struct Visualizer<std::string, Items>;

}  // namespace vorn
