#include "app/output.hpp"

#include <poll.h>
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
      // A descriptor inherited in non-blocking mode: wait until the reader makes room.
      if (e == EAGAIN || e == EWOULDBLOCK) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return unexpected(RuntimeError{OtherFailure{fmt::format(
          "Failed to write the chart to stdout: {} (os error {})", std::strerror(e), e)}});
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace vorn
