#pragma once
// The chart's text in two walks over the tree, keeping one byte per row in between.
//
// Rendering in passes (a table of rows, then the tree column, then the bars) keeps a row
// record of a few hundred bytes for every node, which for a million-node chart is far more
// memory than the tree itself. Everything a line needs besides three facts is either in the
// node or on the stack of a pre-order walk: its depth, its ancestors' sizes (for the bar) and
// their sibling positions (for the skeleton). So the first walk only measures (the widest
// size text, and for a given tree-column width which rows fit and the widest slice) and notes
// per row whether it is shown, whether it is its parent's last shown child and whether it has
// a shown child; the second walk writes the lines. A bottom-up chart is the top-down lines in
// reverse, which a walk that takes children last to first and writes a node after its
// children gives directly.
//
// The tests keep such a three-pass renderer and check that both give the same lines.
#include <string>

#include "visualizer.hpp"

namespace vorn {

// Every shown line followed by "\n", in the order of the visualizer's direction.
template <class Name, Size S>
std::string lean_chart_text(const Visualizer<Name, S>& visualizer);

// The same text handed to `sink` in pieces of about 1 MiB (whole lines), so that the whole
// chart is never held; false as soon as the sink returns false.
template <class Name, Size S>
bool lean_chart_write(const Visualizer<Name, S>& visualizer, const ChartSink& sink);

}  // namespace vorn
