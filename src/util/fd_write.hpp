#pragma once
// Writing whole buffers to a file descriptor.
#include <string>
#include <string_view>

namespace vorn {

// Writes all of `bytes`, retrying short and interrupted writes and waiting when the descriptor
// was inherited in non-blocking mode. Returns 0, or the errno of the failure.
int write_fully(int fd, std::string_view bytes);

// write_fully for callers that only need to know whether it worked; false on failure.
bool write_all(int fd, std::string_view bytes);

// A write of a product that failed: its errno (0 for a failure of the product itself) and the
// message, the system's own for an errno, with its number ("Broken pipe (os error 32)").
struct WriteFailure {
  int error = 0;
  std::string message;
};

}  // namespace vorn
