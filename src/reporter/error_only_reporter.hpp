#pragma once
// The reporter of a run without --progress: it passes failures to its error callback and
// ignores every other event. It holds no mutable state, so workers share it freely.
#include <utility>

#include "reporter/event.hpp"

namespace vorn {

template <class ReportError>
struct ErrorOnlyReporter {
  // The error callback: printing or silent.
  ReportError report_error;

  // Measured sizes are not counted without a progress line.
  template <Size S>
  void report(SizeMeasured<S>) const noexcept {}
  // Hands the failure to the error callback.
  void report(ErrorEncountered event) const { report_error(std::move(event.report)); }
  // Hardlinks are not counted without a progress line.
  template <Size S>
  void report(HardlinkDetected<S>) const noexcept {}
};

}  // namespace vorn
