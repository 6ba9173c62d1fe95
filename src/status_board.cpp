/*
 * Keeps one rewritable status line on standard error: the recorded width of the last temporary
 * text tells the next message how many columns to blank first.
 */
#include "status_board.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vorn {

StatusBoard GLOBAL_STATUS_BOARD;

// A write may take only part of the bytes, so the rest is retried, as is an interrupted call; on
// false, some bytes may already be out.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {
// Width 3 gives "\r", three spaces, "\r"; width 0 still leaves two characters for front() and
// back().
std::string clearing(std::size_t width) {
  std::string s(width + 2, ' ');
  s.front() = '\r';
  s.back() = '\r';
  return s;
}
}  // namespace

void StatusBoard::clear_line(std::size_t next_width) {
  const auto s = clearing(width_.load(std::memory_order_relaxed));
  write_all(STDERR_FILENO, s);
  width_.store(next_width, std::memory_order_relaxed);
}

void StatusBoard::temporary_message(std::string_view text, std::size_t width) {
  clear_line(width);
  write_all(STDERR_FILENO, text);
}

void StatusBoard::permanent_message(std::string_view text) {
  // Width 0, since the line feed below moves to a fresh line with nothing to erase.
  clear_line(0);
  std::string line(text);
  line += '\n';
  write_all(STDERR_FILENO, line);
}

}  // namespace vorn
