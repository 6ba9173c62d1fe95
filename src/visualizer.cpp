/*
 * Forwards both drawing methods to the lean chart functions and instantiates them for two name
 * types and three sizes.
 */
#include "visualizer.hpp"

#include "visualizer/lean_chart.hpp"

namespace vorn {

template <class Name, Size S>
std::string Visualizer<Name, S>::text() const {
  return lean_chart_text(*this);
}

template <class Name, Size S>
bool Visualizer<Name, S>::write_text(const ChartSink& sink, ChartFit* fit) const {
  return lean_chart_write(*this, sink, fit);
}

// The method bodies are defined here, not in the header, so a pairing without its line would not
// link.
template struct Visualizer<OsStringDisplay, Bytes>;
template struct Visualizer<OsStringDisplay, Blocks>;
template struct Visualizer<std::string, Bytes>;
template struct Visualizer<std::string, Blocks>;
template struct Visualizer<OsStringDisplay, Items>;
template struct Visualizer<std::string, Items>;

}  // namespace vorn
