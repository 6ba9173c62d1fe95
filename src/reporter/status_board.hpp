#pragma once
// The width of the status line currently shown on standard error, so that anything
// written after it can erase it first. Loads and stores are plain relaxed atomics: a race
// between a progress write and an error line may erase with a slightly wrong width.
#include <atomic>
#include <cstddef>
#include <string_view>

namespace vorn {

class StatusBoard {
 public:
  // Writes "\r", the current width in spaces and "\r" to standard error, then records `next`.
  void clear_line(std::size_t next_width);
  // clear_line(width), then `text` without a line feed, in one write.
  void temporary_message(std::string_view text, std::size_t width);
  // clear_line(0), then `text` and a line feed, in one write.
  void permanent_message(std::string_view text);

  std::size_t width() const { return width_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> width_{0};
};

extern StatusBoard GLOBAL_STATUS_BOARD;

}  // namespace vorn
