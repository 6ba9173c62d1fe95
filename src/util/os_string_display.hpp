#pragma once
// A node name as the operating system gives it: raw bytes, not necessarily UTF-8.
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

class OsStringDisplay {
 public:
  OsStringDisplay() = default;
  explicit OsStringDisplay(std::string bytes) : bytes_(std::move(bytes)) {}

  // The raw bytes, unchanged.
  std::string_view bytes() const { return bytes_; }
  std::string& bytes_mut() { return bytes_; }
  std::string into_bytes() && { return std::move(bytes_); }

  // The bytes when they are valid UTF-8, otherwise the quoted form.
  std::string text() const;
  // "OsStringDisplay(" + quoted form + ")".
  std::string debug() const;

  friend bool operator==(const OsStringDisplay&, const OsStringDisplay&) = default;

 private:
  std::string bytes_;
};

}  // namespace vorn
