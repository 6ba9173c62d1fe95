// libFuzzer entry: the JSON reader, the tree rebuilt from what it read, and the chart; the
// reader a run uses, which builds the tree as it reads, must agree with them.
#include <tbb/global_control.h>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One worker keeps a run reproducible from its input alone.
  static tbb::global_control one_thread{tbb::global_control::max_allowed_parallelism, 1};
  if (!vorn::fuzz::json_document(data, size).disagreement.empty()) __builtin_trap();
  return 0;
}
