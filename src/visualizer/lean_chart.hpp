#pragma once
// The chart's text: the layout measured in parallel, the lines written in pieces by the workers.
//
// Rendering in passes (a table of rows, then the tree column, then the bars) keeps a row
// record of a few hundred bytes for every node, which for a million-node chart is far more
// memory than the tree itself. Everything a line needs is either in the node or on the stack
// of a pre-order walk (its depth, its ancestors' sizes for the bar, their sibling positions for
// the skeleton) except three facts about its siblings and children: shown, the last one shown,
// has a shown child. Those follow from which names fit, and a name that fits at one depth is
// only ever asked about by its parent and by itself.
//
// So the layout needs two values of the whole tree, the widest size text and, for a given
// tree-column width, the widest slice that fits, and both are parallel folds (no row deeper
// than the width allows is even looked at). The lines are then written in order in pieces of a
// couple of thousand rows, each piece by a worker (data_tree/ordered_text.hpp), and a subtree
// that is not shown is never entered. A bottom-up chart is the top-down lines in reverse, which
// a walk that takes children last to first and writes a node after its children gives
// directly. On the 1M-entry tree, one thread drew the 172 MB chart in 0.35 to 0.45 s.
//
// The tests keep a three-pass renderer and check that both give the same lines.
#include <string>

#include "visualizer.hpp"

namespace vorn {

// Every shown line followed by "\n", in the order of the visualizer's direction.
template <class Name, Size S>
std::string lean_chart_text(const Visualizer<Name, S>& visualizer);

// The same text handed to `sink` in order, in pieces of whole lines (a couple of thousand), so
// that the whole chart is never held; false as soon as the sink returns false. `fit` (when not
// null) is told how the chart fitted its width before anything is written.
template <class Name, Size S>
bool lean_chart_write(const Visualizer<Name, S>& visualizer, const ChartSink& sink, ChartFit* fit);

}  // namespace vorn
