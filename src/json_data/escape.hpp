#pragma once
// The JSON string form the writers use: a backslash before '"' and '\', the short escapes
// \b \t \n \f \r, \u00xx (lower-case hex) for the other characters below 32, and every
// other byte (DEL and non-ASCII included) as it is. The ncdu export also writes DEL as
// \u007f: ncdu's reader refuses the raw byte in a string. A string inside a web page's script
// element also escapes '<', '>' and '&' (no "</script>" or "<!--" can end or bend the element)
// and U+2028 and U+2029 (line ends to older script parsers).
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::json {

// Which bytes are escaped beyond JSON's own: none, DEL as well, or what a script element needs.
enum class Escaping { Json, JsonAndDel, JsonInScript };

// Whether the byte at `p` must be escaped in a string of this escaping.
template <Escaping kEscaping>
bool needs_escape(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x20 || c == '"' || c == '\\') return true;
  if constexpr (kEscaping == Escaping::JsonAndDel) return c == 0x7f;
  if constexpr (kEscaping == Escaping::JsonInScript) {
    if (c == '<' || c == '>' || c == '&') return true;
    return c == 0xE2 && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0x80 &&
           (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9);
  }
  return false;
}

// Appends `text` between double quotes to `out`, which offers append(const char*, size_t).
template <Escaping kEscaping = Escaping::Json, class Out>
void append_escaped(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append("\"", 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!needs_escape<kEscaping>(p, end)) continue;
    if (p != run) out.append(run, static_cast<std::size_t>(p - run));
    run = p + 1;
    char esc[6] = {'\\', 0, 0, 0, 0, 0};
    std::size_t n = 2;
    if (c == 0xE2) {  // U+2028 or U+2029, three bytes
      out.append(p[2] == '\xA8' ? "\\u2028" : "\\u2029", 6);
      p += 2;
      run = p + 1;
      continue;
    }
    switch (c) {
      case '"':
        esc[1] = '"';
        break;
      case '\\':
        esc[1] = '\\';
        break;
      case '\b':
        esc[1] = 'b';
        break;
      case '\t':
        esc[1] = 't';
        break;
      case '\n':
        esc[1] = 'n';
        break;
      case '\f':
        esc[1] = 'f';
        break;
      case '\r':
        esc[1] = 'r';
        break;
      default:
        esc[1] = 'u';
        esc[2] = '0';
        esc[3] = '0';
        esc[4] = kHex[c >> 4];
        esc[5] = kHex[c & 0xF];
        n = 6;
    }
    out.append(esc, n);
  }
  if (p != run) out.append(run, static_cast<std::size_t>(p - run));
  out.append("\"", 1);
}

// The escaped form of `text` as a string (tests, small texts).
inline std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

}  // namespace vorn::json
