/*
 * Renders a name's raw bytes as a string: text() quotes only invalid UTF-8, debug() always quotes.
 */
#include "util/os_string_display.hpp"

#include "util/utf8.hpp"

namespace vorn {

std::string OsStringDisplay::text() const {
  const auto b = bytes();
  if (is_valid_utf8(b)) return std::string(b);
  return quoted(b);
}

std::string OsStringDisplay::debug() const {
  return "OsStringDisplay(" + quoted(bytes()) + ")";
}

}  // namespace vorn
