// libFuzzer entry: the command-line parser on NUL-separated arguments.
#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vorn::fuzz::command_line(data, size);
  return 0;
}
