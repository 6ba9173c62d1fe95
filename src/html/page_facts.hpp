#pragma once
// PageFacts: what the --html-output page says besides the tree, settled once from the command
// line (it is the page's alternative of the run's output mode).
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "util/bytes_format.hpp"

namespace vorn::html {

struct PageFacts {
  // The path arguments as given (raw bytes); none when the tree was read from standard input.
  std::vector<std::string> paths;
  // The measured quantity as its option value ("block-size"); empty for a tree read from a
  // document, whose unit ("bytes") then names it.
  std::string quantity;
  // How sizes are written; Blocks are always plain.
  BytesFormat bytes_format = BytesFormat::MetricUnits;
  // When the run started.
  std::time_t date = 0;
  // The depth limit of a tree that nothing was culled from: a subtree whose leaves all lie
  // above the limit's last level holds every entry, and the page counts them. Nothing when a
  // cull or the source may have left entries out (sizes that are item counts are counts all
  // the same).
  std::optional<std::uint64_t> whole_below;
};

}  // namespace vorn::html
