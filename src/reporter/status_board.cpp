#include "reporter/status_board.hpp"

#include "util/fd_write.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vorn {

StatusBoard GLOBAL_STATUS_BOARD;

namespace {
// "\r", `width` spaces and "\r": overwrites the status line with blanks and returns to its start.
std::string clearing(std::size_t width, std::size_t room_after) {
  std::string s;
  s.reserve(width + 2 + room_after);
  s += '\r';
  s.append(width, ' ');
  s += '\r';
  return s;
}
}  // namespace

void StatusBoard::clear_line(std::size_t next_width) {
  const auto s = clearing(width_.load(std::memory_order_relaxed), 0);
  write_all(STDERR_FILENO, s);
  width_.store(next_width, std::memory_order_relaxed);
}

// The erasing and the text go out in one write, so no other thread's line can land between
// them and the terminal never shows the blanked line on its own.
void StatusBoard::temporary_message(std::string_view text, std::size_t width) {
  auto s = clearing(width_.load(std::memory_order_relaxed), text.size());
  width_.store(width, std::memory_order_relaxed);
  s += text;
  write_all(STDERR_FILENO, s);
}

void StatusBoard::permanent_message(std::string_view text) {
  auto s = clearing(width_.load(std::memory_order_relaxed), text.size() + 1);
  width_.store(0, std::memory_order_relaxed);
  s += text;
  s += '\n';
  write_all(STDERR_FILENO, s);
}

}  // namespace vorn
