#include "app/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/fd_write.hpp"

namespace vorn {

Expected<void, RuntimeError> write_chart(std::string_view text) {
  const int e = write_fully(STDOUT_FILENO, text);
  if (e == 0 || e == EPIPE) return {};
  return unexpected(RuntimeError{OtherFailure{
      fmt::format("Failed to write the chart to stdout: {} (os error {})", std::strerror(e), e)}});
}

}  // namespace vorn
