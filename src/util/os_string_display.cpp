#include "util/os_string_display.hpp"

#include "util/utf8.hpp"

namespace vorn {

std::string OsStringDisplay::text() const {
  if (is_valid_utf8(bytes_)) return bytes_;
  return quoted(bytes_);
}

std::string OsStringDisplay::debug() const {
  return "OsStringDisplay(" + quoted(bytes_) + ")";
}

}  // namespace vorn
