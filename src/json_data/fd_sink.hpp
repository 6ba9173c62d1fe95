#pragma once
// FdSink: the one output buffer of the JSON writers. Text is gathered in a 1 MiB buffer and
// written out whenever it is full, so a document of any size costs one buffer; the first
// failed write is kept and everything after it is dropped.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "json_data/escape.hpp"
#include "util/fd_write.hpp"

namespace vorn::json {

class FdSink {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  explicit FdSink(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void append(const char* data, std::size_t size) {
    if (size > kBufferSize - used_) {
      flush();
      if (size >= kBufferSize) {
        write_out(data, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void number(std::uint64_t value) {
    char digits[20];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    append(digits, static_cast<std::size_t>(end - digits));
  }
  // A JSON string in the writer's escaping (json_data/escape.hpp).
  template <Escaping kEscaping = Escaping::Json>
  void string(std::string_view text) {
    append_escaped<kEscaping>(*this, text);
  }

  // Writes out what the buffer holds.
  void flush() {
    write_out(buffer_.get(), used_);
    used_ = 0;
  }
  // Writes `text` after what the buffer holds, without copying it into the buffer.
  void write_through(std::string_view text) {
    flush();
    write_out(text.data(), text.size());
  }
  bool failed() const { return error_ != 0; }
  // Worded like the system's own message for the error, with its number.
  std::string error_text() const;
  // The errno of the failed write and its text.
  WriteFailure failure() const { return {error_, error_text()}; }

 private:
  void write_out(const char* data, std::size_t size);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace vorn::json
