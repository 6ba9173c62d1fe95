#pragma once
// The byte form of what ranks send each other: unsigned integers as LEB128 varints (most
// sizes and counts fit in one or two bytes), byte strings as a length and the raw bytes.
// A reader never reads past its buffer: a short or malformed message makes it fail, and
// everything read after that is zero or empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::mpi {

// Ends the process with a message: a rank received bytes that no rank of this program
// writes, which only a fault in the program or the transport can cause.
[[noreturn]] void malformed_message();

class WireWriter {
 public:
  void u64(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<char>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  void flag(bool b) { out_.push_back(b ? '\1' : '\0'); }
  void bytes(std::string_view b) {
    u64(b.size());
    out_.append(b);
  }

  std::size_t size() const { return out_.size(); }
  std::string take() && { return std::move(out_); }

 private:
  std::string out_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view in) : in_(in) {}

  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == in_.size()) return fail_with_zero();
      const auto byte = static_cast<unsigned char>(in_[at_++]);
      v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    return fail_with_zero();
  }
  bool flag() { return u64() != 0; }
  std::string_view bytes() {
    const std::uint64_t n = u64();
    if (!ok_ || n > in_.size() - at_) {
      fail_with_zero();
      return {};
    }
    const std::string_view b = in_.substr(at_, n);
    at_ += n;
    return b;
  }

  // Whether `count` items of at least `each` bytes can still follow; fails the reader if not,
  // so that a malformed count never makes anyone allocate for it.
  bool can_hold(std::uint64_t count, std::size_t each) {
    if (ok_ && count <= (in_.size() - at_) / each) return true;
    fail_with_zero();
    return false;
  }

  // Everything not read yet.
  std::string_view rest() {
    const std::string_view r = in_.substr(at_);
    at_ = in_.size();
    return r;
  }

  // Marks what was read as malformed (a value out of range); everything after it reads empty.
  void fail() { (void)fail_with_zero(); }

  // Whether everything so far was read whole.
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == in_.size(); }

 private:
  std::uint64_t fail_with_zero() {
    ok_ = false;
    at_ = in_.size();
    return 0;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace vorn::mpi
