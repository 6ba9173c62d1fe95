#include "reporter/error_callbacks.hpp"

#include "reporter/status_board.hpp"

namespace vorn {

void print_error_report(ErrorReport report) {
  // The whole line is formatted before anything is written, so lines from several workers
  // never interleave within a line.
  const std::string line = error_line(report);
  GLOBAL_STATUS_BOARD.permanent_message(line);
}

void ignore_error_report(ErrorReport) {}

}  // namespace vorn
