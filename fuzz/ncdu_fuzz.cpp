// libFuzzer entry: the ncdu export reader, the passes after it, and the chart.
#include <tbb/global_control.h>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One worker keeps a run reproducible from its input alone.
  static tbb::global_control one_thread{tbb::global_control::max_allowed_parallelism, 1};
  (void)vorn::fuzz::ncdu_export(data, size);
  return 0;
}
