#pragma once
// Chunked input for the JSON reader: a 1 MiB window over a file descriptor that keeps
// enough count of line feeds to name the line and column of any byte still in the window.
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::json {

class Input {
 public:
  explicit Input(int fd) : fd_(fd), buffer_(new char[kSize]) {}

  // The next byte (0..255), or -1 at the end of the input or after a failed read.
  int peek() {
    if (pos_ < len_) return static_cast<unsigned char>(buffer_[pos_]);
    return fill() ? static_cast<unsigned char>(buffer_[pos_]) : -1;
  }
  void bump() { ++pos_; }
  // The unread bytes of the window, refilled when it is empty; empty at the end.
  std::string_view window() {
    if (pos_ == len_) fill();
    return {buffer_.get() + pos_, len_ - pos_};
  }
  void advance(std::size_t n) { pos_ += n; }
  // Bytes consumed since the start of the input.
  std::uint64_t consumed() const { return base_ + pos_; }
  // The errno of a failed read, 0 if none.
  int read_error() const { return read_error_; }

  // Line and column (1-based line; column = bytes of that line up to `offset`) of an
  // offset that lies in the current window or at its end.
  std::pair<std::uint64_t, std::uint64_t> line_column(std::uint64_t offset) const {
    std::uint64_t lines = lines_;
    std::uint64_t line_start = line_start_;
    count_lines(std::min<std::size_t>(static_cast<std::size_t>(offset - base_), len_), lines,
                line_start);
    return {lines + 1, offset - line_start};
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;

  // Adds the line feeds among the window's first `n` bytes to `lines`, and moves `line_start`
  // past the last of them. A document is mostly one line: memchr skips a window at once,
  // where a byte-by-byte count was a sixth of a large document's reading.
  void count_lines(std::size_t n, std::uint64_t& lines, std::uint64_t& line_start) const {
    const char* const begin = buffer_.get();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(
                                     p, '\n', static_cast<std::size_t>(begin + n - p)))) != nullptr;
         ++p) {
      ++lines;
      line_start = base_ + static_cast<std::uint64_t>(p - begin) + 1;
    }
  }

  bool fill() {
    if (done_) return false;
    count_lines(len_, lines_, line_start_);
    base_ += len_;
    pos_ = 0;
    len_ = 0;
    for (;;) {
      const auto n = ::read(fd_, buffer_.get(), kSize);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_error_ = errno;
      if (n <= 0) {
        done_ = true;
        return false;
      }
      len_ = static_cast<std::size_t>(n);
      return true;
    }
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t lines_ = 0;
  std::uint64_t line_start_ = 0;
  bool done_ = false;
  int read_error_ = 0;
};

}  // namespace vorn::json
