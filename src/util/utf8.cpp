#include "util/utf8.hpp"

#include <utf8proc.h>

#include <cstdint>

namespace vorn {
namespace {

// Decodes one character at `pos`; returns its length, or 0 when the byte there starts no
// valid character. Every byte of an invalid sequence is then handled on its own, which
// gives the same escapes as splitting off maximal invalid subparts.
std::size_t decode(std::string_view s, std::size_t pos, utf8proc_int32_t& cp) {
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                            static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool is_printable(utf8proc_int32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return false;
    default:
      return true;
  }
}

bool is_grapheme_extend(utf8proc_int32_t cp) {
  return utf8proc_get_property(cp)->boundclass == UTF8PROC_BOUNDCLASS_EXTEND;
}

// The embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069): shown as they
// are, one of them in a name reorders whatever the terminal draws after it on the line, up to
// the bar and the percentage.
bool is_bidi_control(utf8proc_int32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

const char kHexUpper[] = "0123456789ABCDEF";
const char kHexLower[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, std::uint32_t cp) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHexLower[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out += digits[--n];
  out += '}';
}

// The two-character escape of tab, carriage return, line feed, backslash, double quote and
// NUL; nullptr for any other byte.
const char* short_escape(unsigned char c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
    case '\0':
      return "\\0";
    default:
      return nullptr;
  }
}

// "\xHH" with upper-case digits, for a byte that is not part of valid UTF-8.
void append_byte_escape(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHexUpper[c >> 4];
  out += kHexUpper[c & 0xF];
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[pos]);
    if (c < 0x80) {
      ++pos;
      continue;
    }
    utf8proc_int32_t cp;
    auto n = decode(bytes, pos, cp);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      width += (c >= 0x20 && c != 0x7F) || c == '\r' ? 1 : 0;
      ++pos;
      continue;
    }
    utf8proc_int32_t cp;
    auto n = decode(text, pos, cp);
    if (n == 0) {
      ++width;
      ++pos;
      continue;
    }
    auto w = utf8proc_charwidth(cp);
    width += w > 0 ? static_cast<std::size_t>(w) : 0;
    pos += n;
  }
  return width;
}

std::string_view prefix_within_width(std::string_view text, std::size_t max_width) {
  std::size_t width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    utf8proc_int32_t cp;
    auto n = decode(text, pos, cp);
    std::size_t len = n == 0 ? 1 : n;
    auto w = display_width(text.substr(pos, len));
    if (width + w > max_width) break;
    width += w;
    pos += len;
  }
  return text.substr(0, pos);
}

void append_quoted(std::string& out, std::string_view bytes) {
  out += '"';
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[pos]);
    if (const char* e = short_escape(c)) {
      out += e;
      ++pos;
      continue;
    }
    utf8proc_int32_t cp;
    auto n = decode(bytes, pos, cp);
    if (n == 0) {
      append_byte_escape(out, c);
      ++pos;
      continue;
    }
    if (!is_printable(cp) || is_grapheme_extend(cp)) {
      append_unicode_escape(out, static_cast<std::uint32_t>(cp));
    } else {
      out.append(bytes.substr(pos, n));
    }
    pos += n;
  }
  out += '"';
}

std::string quoted(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  append_quoted(out, bytes);
  return out;
}

std::string escape_control_characters(std::string_view text, InvalidBytes invalid) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      // Backslashes and quotes are ordinary characters here: only controls are escaped.
      const char* e = c == '\\' || c == '"' ? nullptr : short_escape(c);
      if (e) {
        out += e;
      } else if (c < 0x20 || c == 0x7F) {
        append_unicode_escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++pos;
      continue;
    }
    utf8proc_int32_t cp;
    auto n = decode(text, pos, cp);
    if (n == 0) {
      // A stray byte such as 0x9B acts as a control sequence introducer on 8-bit terminals.
      if (invalid == InvalidBytes::Replace) {
        out += "\xEF\xBF\xBD";
      } else {
        append_byte_escape(out, c);
      }
      ++pos;
      continue;
    }
    if (cp <= 0x9F || is_bidi_control(cp)) {
      append_unicode_escape(out, static_cast<std::uint32_t>(cp));
    } else {
      out.append(text.substr(pos, n));
    }
    pos += n;
  }
  return out;
}

}  // namespace vorn
