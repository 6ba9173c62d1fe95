// Integer parsing with the vocabulary users know from other command-line tools:
// an optional "+", then ASCII digits, scanned left to right so that an overflow met
// before a bad character is reported as an overflow.
#include "args/int_parse.hpp"

#include <utf8proc.h>

#include <limits>

namespace vorn {

const char* message(IntParseError e) {
  switch (e) {
    case IntParseError::Empty:
      return "cannot parse integer from empty string";
    case IntParseError::InvalidDigit:
      return "invalid digit found in string";
    case IntParseError::PosOverflow:
      return "number too large to fit in target type";
    case IntParseError::Zero:
      return "number would be zero for non-zero type";
  }
  return "invalid integer";
}

Expected<std::uint64_t, IntParseError> parse_u64(std::string_view text) {
  if (text.empty()) return unexpected(IntParseError::Empty);
  // A lone sign is a bad digit, not an empty number; "-" is never a sign for unsigned values.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty()) return unexpected(IntParseError::InvalidDigit);
  }
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return unexpected(IntParseError::InvalidDigit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return unexpected(IntParseError::PosOverflow);
    value = value * 10 + digit;
  }
  return value;
}

Expected<std::uint64_t, IntParseError> parse_nonzero_u64(std::string_view text) {
  auto value = parse_u64(text);
  if (value && *value == 0) return unexpected(IntParseError::Zero);
  return value;
}

namespace {

// The White_Space property; utf8proc has no direct query for it, and the general
// categories alone would miss the controls tab to carriage return and U+0085.
bool is_white_space(utf8proc_int32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // A byte that starts no valid character is content, never white space.
    const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 1;
    if (n <= 0 || !is_white_space(cp)) {
      if (begin == text.size()) begin = pos;
      end = pos + len;
    }
    pos += len;
  }
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

}  // namespace vorn
