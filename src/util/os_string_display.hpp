#pragma once
// A node name as the operating system gives it: raw bytes, not necessarily UTF-8.
//
// Every scanned node holds one, so it is packed into 16 bytes, half a std::string: up to 15
// bytes are kept in place (four names in five on the benchmark trees), longer ones in a
// block of their own. The last byte tells which: the length of a name kept in place (its low
// four bits), or kOnHeap, with the block's address and the length in the two words. Its three
// bits in between carry the kind of entry the name is of (util/file_kind.hpp), which the
// chart's colours need and which costs no room.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "util/file_kind.hpp"

namespace vorn {

class OsStringDisplay {
 public:
  OsStringDisplay() noexcept { set_inline_length(0); }
  explicit OsStringDisplay(std::string_view bytes) { assign(bytes); }
  explicit OsStringDisplay(const std::string& bytes) : OsStringDisplay(std::string_view(bytes)) {}
  explicit OsStringDisplay(const char* bytes) : OsStringDisplay(std::string_view(bytes)) {}
  OsStringDisplay(const OsStringDisplay& other) {
    assign(other.bytes());
    set_kind(other.kind());
  }
  OsStringDisplay(OsStringDisplay&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_inline_length(0);
  }
  OsStringDisplay& operator=(const OsStringDisplay& other) {
    if (this != &other) *this = OsStringDisplay(other);  // the kind with it
    return *this;
  }
  OsStringDisplay& operator=(OsStringDisplay&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.set_inline_length(0);
    }
    return *this;
  }
  ~OsStringDisplay() { release(); }

  // The raw bytes, unchanged.
  std::string_view bytes() const {
    if (on_heap()) return {heap_pointer(), heap_length()};
    return {reinterpret_cast<const char*>(raw_), inline_length()};
  }
  std::string into_bytes() && { return std::string(bytes()); }

  // The kind of entry it names; FileKind::Plain unless set.
  FileKind kind() const { return static_cast<FileKind>((raw_[kTag] >> 4) & 7); }
  void set_kind(FileKind kind) {
    raw_[kTag] =
        static_cast<unsigned char>((raw_[kTag] & ~kKindBits) | (static_cast<unsigned>(kind) << 4));
  }

  // The bytes when they are valid UTF-8, otherwise the quoted form.
  std::string text() const;
  // "OsStringDisplay(" + quoted form + ")".
  std::string debug() const;

  friend bool operator==(const OsStringDisplay& a, const OsStringDisplay& b) {
    return a.bytes() == b.bytes();
  }

 private:
  static_assert(std::endian::native == std::endian::little, "the tag is the last byte");
  static constexpr std::size_t kInline = 15;
  static constexpr std::size_t kTag = 15;
  static constexpr unsigned char kOnHeap = 0x80;
  static constexpr unsigned char kLengthBits = 0x0F;
  static constexpr unsigned char kKindBits = 0x70;

  bool on_heap() const { return (raw_[kTag] & kOnHeap) != 0; }
  std::size_t inline_length() const { return raw_[kTag] & kLengthBits; }
  // Also clears the kind.
  void set_inline_length(std::size_t n) { raw_[kTag] = static_cast<unsigned char>(n); }
  char* heap_pointer() const {
    char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  std::size_t heap_length() const {
    std::uint64_t word;
    std::memcpy(&word, raw_ + 8, sizeof word);
    return static_cast<std::size_t>(word & ((std::uint64_t{1} << 56) - 1));
  }
  void assign(std::string_view bytes) {
    if (bytes.size() <= kInline) {
      std::memcpy(raw_, bytes.data(), bytes.size());
      set_inline_length(bytes.size());
      return;
    }
    char* block = new char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    const std::uint64_t word = std::uint64_t{bytes.size()} | (std::uint64_t{kOnHeap} << 56);
    std::memcpy(raw_, &block, sizeof block);
    std::memcpy(raw_ + 8, &word, sizeof word);
  }
  void release() {
    if (on_heap()) delete[] heap_pointer();
  }

  alignas(8) unsigned char raw_[16];
};

}  // namespace vorn
