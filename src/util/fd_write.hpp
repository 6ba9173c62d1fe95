#pragma once
// Writing whole buffers to a file descriptor.
#include <string_view>

namespace vorn {

// Writes all of `bytes`, retrying short and interrupted writes and waiting when the descriptor
// was inherited in non-blocking mode. Returns 0, or the errno of the failure.
int write_fully(int fd, std::string_view bytes);

// write_fully for callers that only need to know whether it worked; false on failure.
bool write_all(int fd, std::string_view bytes);

}  // namespace vorn
