#pragma once
// The events a scan sends to its reporter. A reporter offers report() overloads for
// all three; each must be callable concurrently through a const reference.
#include <concepts>
#include <cstdint>

#include "reporter/error_report.hpp"
#include "util/size.hpp"

namespace vorn {

// Every entry whose metadata was read, root and directories included.
template <Size S>
struct SizeMeasured {
  S size;
};

// Every failed filesystem operation.
struct ErrorEncountered {
  ErrorReport report;
};

// Every non-directory with two or more links, only while hardlinks are recorded.
template <Size S>
struct HardlinkDetected {
  std::uint64_t links;
  S size;
};

template <class R, class S>
concept Reporter = Size<S> && requires(const R& r, S s, ErrorReport e) {
  r.report(SizeMeasured<S>{s});
  r.report(ErrorEncountered{e});
  r.report(HardlinkDetected<S>{2, s});
};

}  // namespace vorn
