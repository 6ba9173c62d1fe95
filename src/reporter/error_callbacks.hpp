#pragma once
// The two error callbacks a run chooses between.
#include "reporter/error_report.hpp"

namespace vorn {

// Erases the status line and writes the report's "[error]" line to standard error.
void print_error_report(ErrorReport report);

// Drops the report; used with --silent-errors.
void ignore_error_report(ErrorReport report);

}  // namespace vorn
