#include "util/fd_write.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int e = errno;
    if (e == EINTR) continue;
    // A descriptor inherited in non-blocking mode: wait until the reader makes room.
    if (e == EAGAIN || e == EWOULDBLOCK) {
      pollfd out{fd, POLLOUT, 0};
      if (::poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return e;
  }
  return 0;
}

bool write_all(int fd, std::string_view bytes) {
  return write_fully(fd, bytes) == 0;
}

}  // namespace vorn
