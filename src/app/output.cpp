#include "app/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vorn {

Expected<void, RuntimeError> write_chart(std::string_view text) {
  while (!text.empty()) {
    const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      const int e = errno;
      if (e == EINTR) continue;
      if (e == EPIPE) return {};
      return unexpected(RuntimeError{OtherFailure{fmt::format(
          "Failed to write the chart to stdout: {} (os error {})", std::strerror(e), e)}});
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace vorn
