#pragma once
// ChartColors: what a chart drawn in colour needs besides its palette (visualizer/lean_chart.cpp):
// the colours of names, and a way to tell a link whose target is missing.
#include <functional>
#include <string>

#include "visualizer/name_colors.hpp"

namespace vorn {

struct ChartColors {
  NameColors names;
  // Whether the link at a path (as the scan reached it) points at nothing; empty when the tree
  // is not the file system's (a document, an export).
  std::function<bool(const std::string& path)> link_target_missing;
};

}  // namespace vorn
