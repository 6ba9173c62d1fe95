#pragma once
// Writing the run's product to standard output.
#include <string_view>

#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// Writes the chart text to standard output in one go. A reader that went away (a closed
// pipe, as with `vorn | head`) ends the run quietly; any other failure is an error.
Expected<void, RuntimeError> write_chart(std::string_view text);

// Writes a visualizer's chart as it is drawn, in pieces of whole lines, then `after` (the
// hardlink summary, or nothing); the same failure rules as above. A chart of millions of
// rows is never held whole.
template <class Visualizer>
Expected<void, RuntimeError> write_chart(const Visualizer& visualizer, std::string_view after) {
  Expected<void, RuntimeError> written;
  visualizer.write_text([&](std::string_view piece) {
    written = write_chart(piece);
    return written.has_value();
  });
  if (!written || after.empty()) return written;
  return write_chart(after);
}

}  // namespace vorn
