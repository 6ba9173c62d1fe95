/*
 * Passes gathered text to the descriptor and words the first failure.
 */
#include "json_data/fd_sink.hpp"

#include <cstring>

#include <fmt/format.h>

#include "util/fd_write.hpp"

namespace vorn::json {

std::string FdSink::error_text() const {
  return fmt::format("{} (os error {})", std::strerror(error_), error_);
}

void FdSink::write_out(const char* data, std::size_t size) {
  // Callers can keep appending after a failure and check failed() once.
  if (error_ == 0) error_ = write_fully(fd_, std::string_view(data, size));
}

}  // namespace vorn::json
