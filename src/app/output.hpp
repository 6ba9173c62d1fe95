#pragma once
// Writing the run's product to standard output.
#include <string_view>

#include "util/expected.hpp"
#include "util/runtime_error.hpp"
#include "visualizer/chart_fit.hpp"

namespace vorn {

// Writes one line and a line feed to standard error (the status line is cleared by then).
void warn(std::string_view line);

// Writes the chart text to standard output in one go. A reader that went away (a closed
// pipe, as with `vorn | head`) ends the run quietly; any other failure is an error.
Expected<void, RuntimeError> write_chart(std::string_view text);

// Writes a visualizer's chart as it is drawn, in pieces of whole lines, then `after` (the
// hardlink summary, or nothing); the same failure rules as above. A chart of millions of
// rows is never held whole. A chart that shows only the levels its width holds is followed
// by a warning on standard error; one whose width holds not even its root is an error, and
// nothing is written.
template <class Visualizer>
Expected<void, RuntimeError> write_chart(const Visualizer& visualizer, std::string_view after) {
  Expected<void, RuntimeError> written;
  ChartFit fit;
  visualizer.write_text(
      [&](std::string_view piece) {
        written = write_chart(piece);
        return written.has_value();
      },
      &fit);
  if (fit.kind == ChartFit::Kind::NoRoom)
    return unexpected(RuntimeError{OtherFailure{fit.message}});
  if (written && !after.empty()) written = write_chart(after);
  if (fit.kind == ChartFit::Kind::LevelsLeftOut) warn("warning: " + fit.message);
  return written;
}

}  // namespace vorn
