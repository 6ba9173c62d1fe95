/*
 * Reads JSON byte by byte from an input window and checks it as it goes, with no tree built. The
 * string, number, literal and container methods consume input and return false on failure; the
 * first failure's text stays in `error_`. A container is read as a loop: the caller keeps `first`,
 * asks `array_next` or `object_next_key` whether a member follows, and must consume that member's
 * value (after `object_colon` in an object) before asking again. Skipping and describing a value
 * run this same loop through `any_value`. `scratch_`, `number_text_` and `open_objects_` are
 * working buffers reused from one value to the next, so their contents do not outlive it.
 */
#include "json_data/syntax.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace vorn::json {
namespace {

// Takes an int so that the -1 that peek() gives at the end is simply not a digit, with no separate
// test in the digit loops.
constexpr bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Bytes a string takes over without a second look: printable ASCII except '"' and '\'.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  // The range runs up to 0x7F, so DEL is plain too. Entries from 0x80 up stay false, which sends
  // those bytes to the UTF-8 checks.
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

// Expects a code point that is no surrogate and at most U+10FFFF, which escape() ensures before
// calling. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The continuation bytes a UTF-8 lead byte takes and the range of the first of them (the others
// lie in 80..BF): well-formed sequences only, no overlong forms, surrogates or code points past
// U+10FFFF. `follow` is 0 for a byte that starts no sequence.
struct Lead {
  int follow;
  int lo;
  int hi;
};
constexpr Lead lead_rule(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) {
    // After E0, a second byte below A0 would encode something under U+0800, an overlong form.
    // After ED, one above 9F would give a surrogate: ED A0 80 is U+D800.
    return {2, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // After F0, a second byte below 90 would encode something under U+10000; after F4, one above
    // 8F would pass U+10FFFF.
    return {3, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF};
  }
  return {0, 0, 0};
}

// These are template arguments of next_member by reference, so they must be objects with static
// storage.
constexpr Syntax::Container kArray{']', "EOF while parsing a list", "expected `,` or `]`"};
constexpr Syntax::Container kObject{'}', "EOF while parsing an object", "expected `,` or `}`"};

}  // namespace

// Lets to_chars find the shortest round-trip digits in scientific form, then lays them out again
// by the place of the decimal point. The value must be finite, since the text is split at its 'e';
// number() produces no other.
std::string float_text(double value) {
  // Zero compares equal to -0.0, so the sign has to be asked for separately.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // The longest shortest-form double has 24 characters, such as -2.2250738585072014e-308, so the
  // conversion cannot run out of room and its error code is not looked at.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a leading '-' but not a '+', so a plus sign is stepped over.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // the decimal point sits after kk digits
  const int k = kk - length;
  // 1500 arrives as 1.5e+03: digits "15", kk = 4, k = 2, so two zeros are added and the result is
  // 1500.0. With kk = 17, as for 1e16, the exponent form is used instead.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    // 123.25 has digits "12325" and kk = 3, so the point falls inside the digits.
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned:
      return fmt::format("integer `{}`", n.u);
    case Number::Kind::Signed:
      return fmt::format("integer `{}`", n.i);
    case Number::Kind::Float:
      // float_text keeps a whole double apart from an integer in the message: 1.0 is shown as
      // `1.0`, not `1`.
      return fmt::format("floating point `{}`", float_text(n.f));
  }
  return {};
}

bool Syntax::fail_at(std::uint64_t offset, std::string_view message) {
  // The first error stays, so a later failure cannot replace the message closest to the cause.
  if (error_) return false;
  // Asked before `message` is used, so a failed read is reported as itself and not as the syntax
  // error it led to.
  if (const int e = in_.read_error(); e != 0) {
    error_ = fmt::format("{} (os error {})", std::strerror(e), e);
    return false;
  }
  const auto [line, column] = in_.line_column(offset);
  error_ = fmt::format("{} at line {} column {}", message, line, column);
  return false;
}

bool Syntax::fail_peek(std::string_view message) {
  const auto offset = in_.consumed() + (in_.peek() >= 0 ? 1 : 0);
  return fail_at(offset, message);
}

bool Syntax::string_body(std::string& out) {
  out.clear();
  // Like a reader that checks the whole string once it has ended, a bad UTF-8 sequence is
  // reported at the closing quote, after any other fault inside the string. A string of bytes
  // keeps such a sequence as it stands: utf8_sequence() takes its bytes one by one.
  bool bad_utf8 = false;
  for (;;) {
    const auto w = in_.window();
    if (w.empty()) return fail_here("EOF while parsing a string");
    std::size_t i = 0;
    while (i < w.size() && kPlain[static_cast<unsigned char>(w[i])]) ++i;
    // The plain run is copied in one piece. If it fills the window there may be more of the string
    // to come, so the loop fetches the next window before deciding anything.
    out.append(w.data(), i);
    in_.advance(i);
    if (i == w.size()) continue;
    // This still reads through `w` after advance(), which must therefore leave the window's bytes
    // in place.
    const auto c = static_cast<unsigned char>(w[i]);
    if (c == '"') {
      in_.bump();
      if (bad_utf8) return fail_here("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      in_.bump();
      if (!escape(out)) return false;
    } else if (c < 0x20) {
      in_.bump();
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (!utf8_sequence(out)) {
      // The faulty bytes are already in `out`; for a UTF-8 string the flag makes the closing quote
      // fail.
      if (!bytes_) bad_utf8 = true;
    }
  }
}

// Takes one multi-byte sequence starting at the peeked lead byte; on a fault only the bytes
// read so far are taken, and the caller goes on after them.
bool Syntax::utf8_sequence(std::string& out) {
  const int lead = in_.peek();
  in_.bump();
  // Stored before it is checked, so that a string of bytes keeps even a byte that starts no
  // sequence.
  out += static_cast<char>(lead);
  const auto [follow, first_lo, first_hi] = lead_rule(lead);
  if (follow == 0) return false;
  int lo = first_lo, hi = first_hi;
  for (int n = 0; n < follow; ++n) {
    const int c = in_.peek();
    // The byte that does not fit is left unread, since it may matter by itself: in E2 82 followed
    // by '"', the quote still closes the string. The -1 at the end is below `lo` and stops here
    // too.
    if (c < lo || c > hi) return false;
    in_.bump();
    out += static_cast<char>(c);
    lo = 0x80;
    hi = 0xBF;
  }
  return true;
}

// Whether any byte of the word has its high bit set, is below 0x20, or is '"' or '\\': the
// bytes a plain run stops at or must look at more closely. (A word with no high bit set has a
// byte below n exactly when (word - n × 0x01…01) & ~word has a high bit set.)
constexpr bool word_needs_a_look(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto below = [&](std::uint64_t x, std::uint64_t n) {
    return ((x - n * kOnes) & ~x & kHigh) != 0;
  };
  // The XOR turns a byte equal to the sought character into zero, so "below 1" finds it. The
  // answer covers the whole word and not a position, so byte order does not matter.
  return (word & kHigh) != 0 || below(word, 0x20) || below(word ^ ('"' * kOnes), 1) ||
         below(word ^ ('\\' * kOnes), 1);
}

std::size_t plain_string_prefix(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Names are mostly printable ASCII: eight bytes at a time while no byte needs a look.
  for (std::uint64_t word; i + 8 <= n; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    // `i` still points at the start of this word, so the byte loop below goes over it again to
    // find the exact stop.
    if (word_needs_a_look(word)) break;
  }
  while (i < n) {
    const unsigned char c = bytes[i];
    if (kPlain[c]) {
      ++i;
      continue;
    }
    const auto [follow, lo, hi] = lead_rule(c);
    // The last byte of the sequence is at i + follow and must lie inside the text. For E2 82
    // alone, 0 + 2 >= 2 holds and the prefix ends before E2.
    if (follow == 0 || i + static_cast<std::size_t>(follow) >= n) break;
    if (bytes[i + 1] < lo || bytes[i + 1] > hi) break;
    bool whole = true;
    for (int k = 2; k <= follow; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) whole = false;
    }
    if (!whole) break;
    i += 1 + static_cast<std::size_t>(follow);
  }
  return i;
}

// Four digits give at most 0xFFFF, so `out` cannot overflow. A wrong character is consumed before
// the failure, which places the error just after it.
bool Syntax::hex4(std::uint32_t& out) {
  out = 0;
  for (int n = 0; n < 4; ++n) {
    const int c = in_.peek();
    if (c < 0) return fail_here("EOF while parsing a string");
    in_.bump();
    int v;
    if (is_digit(c)) {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      return fail_here("invalid escape");
    }
    out = out * 16 + static_cast<std::uint32_t>(v);
  }
  return true;
}

bool Syntax::escape(std::string& out) {
  const int c = in_.peek();
  if (c < 0) return fail_here("EOF while parsing a string");
  in_.bump();
  switch (c) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail_here("invalid escape");
  }
  std::uint32_t first;
  if (!hex4(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  for (const char expected : {'\\', 'u'}) {
    const int next = in_.peek();
    if (next < 0) return fail_here("EOF while parsing a string");
    in_.bump();
    if (next != expected) return fail_here("unexpected end of hex escape");
  }
  std::uint32_t second;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) {
    return fail_here("lone leading surrogate in hex escape");
  }
  append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return true;
}

bool Syntax::number(Number& out) {
  // Fast path: a plain non-negative integer of at most 19 digits that ends inside the window
  // cannot overflow and needs no text kept for a float conversion.
  if (const auto w = in_.window(); !w.empty() && w[0] >= '1' && w[0] <= '9') {
    std::size_t n = 0;
    std::uint64_t value = 0;
    while (n < w.size() && n < 19 && is_digit(w[n]))
      value = value * 10 + static_cast<std::uint64_t>(w[n++] - '0');
    // The number must be seen to end here: at the window's edge more digits could follow in the
    // next one. Nothing has been consumed yet, so the general path can start over from the first
    // digit.
    if (n < w.size() && !is_digit(w[n]) && w[n] != '.' && w[n] != 'e' && w[n] != 'E') {
      in_.advance(n);
      out = Number{Number::Kind::Unsigned, value, 0, 0};
      return true;
    }
  }
  auto& text = number_text_;
  text.clear();
  bool negative = false;
  if (in_.peek() == '-') {
    in_.bump();
    negative = true;
    text += '-';
  }
  std::uint64_t significand = 0;
  bool overflow = false;
  int c = in_.peek();
  if (c == '0') {
    in_.bump();
    text += '0';
    // A leading zero must stand alone: 0, -0 and 0.5 pass, 01 does not.
    if (is_digit(in_.peek())) return fail_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(c = in_.peek())) {
      const auto d = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, as the product could wrap. With 1844674407370955161 read so far,
      // a 5 still fits and gives UINT64_MAX, while a 6 sets `overflow`. Later digits then go to
      // `text` alone, and the number becomes a double.
      if (!overflow && significand > (UINT64_MAX - d) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + d;
      text += static_cast<char>(c);
      in_.bump();
    }
  } else {
    if (c >= 0) in_.bump();
    return fail_here("invalid number");
  }
  bool is_float = overflow;
  c = in_.peek();
  if (c == '.') {
    in_.bump();
    text += '.';
    bool any = false;
    while (is_digit(c = in_.peek())) {
      any = true;
      text += static_cast<char>(c);
      in_.bump();
    }
    if (!any) return fail_peek(c >= 0 ? "invalid number" : "EOF while parsing a value");
    is_float = true;
  }
  if (c == 'e' || c == 'E') {
    in_.bump();
    text += 'e';
    c = in_.peek();
    if (c == '+' || c == '-') {
      in_.bump();
      text += static_cast<char>(c);
    }
    // Peeked again because a sign may just have been taken; at least one digit must follow.
    c = in_.peek();
    if (c < 0) return fail_here("EOF while parsing a value");
    in_.bump();
    if (!is_digit(c)) return fail_here("invalid number");
    text += static_cast<char>(c);
    while (is_digit(c = in_.peek())) {
      text += static_cast<char>(c);
      in_.bump();
    }
    is_float = true;
  }
  if (!is_float) {
    if (!negative) {
      out = Number{Number::Kind::Unsigned, significand, 0, 0};
      return true;
    }
    // An integer cannot hold negative zero, so -0 becomes the double -0.0.
    if (significand == 0) {
      out = Number{Number::Kind::Float, 0, 0, -0.0};
      return true;
    }
    // The limit is 2^63 itself, because INT64_MIN has that magnitude. Negating in unsigned
    // arithmetic avoids signed overflow for it; larger magnitudes go on to the double conversion.
    if (significand <= std::uint64_t{1} << 63) {
      out = Number{Number::Kind::Signed, 0, static_cast<std::int64_t>(0 - significand), 0};
      return true;
    }
  }
  const double value = std::strtod(text.c_str(), nullptr);
  // 1e400 converts to infinity and is refused. A value too small for a double, such as 1e-400, is
  // finite and passes.
  if (!std::isfinite(value)) return fail_here("number out of range");
  out = Number{Number::Kind::Float, 0, 0, value};
  return true;
}

bool Syntax::literal(std::string_view word) {
  // The caller chose `word` by its first letter, so that byte is taken unchecked. What follows the
  // word is not looked at: in [nullx] the x is met by the next array_next call.
  in_.bump();
  for (const char expected : word.substr(1)) {
    const int c = in_.peek();
    if (c < 0) return fail_here("EOF while parsing a value");
    in_.bump();
    if (c != expected) return fail_here("expected ident");
  }
  return true;
}

// A template, so that each kind of container gets its own copy, inlined where it is used.
template <const Syntax::Container& container>
bool Syntax::next_member(bool& first, bool& more, int& c) {
  // A comma before the first member is not handled here: it comes back in `c` with more = true,
  // and the caller rejects it as no value or no key.
  c = skip_ws();
  if (c == container.close) {
    in_.bump();
    more = false;
    return true;
  }
  if (c == ',' && !first) {
    in_.bump();
    // After a comma, `c` may be the closing bracket or -1. Both still return more = true, and the
    // callers turn them into their own errors.
    c = skip_ws();
  } else if (c < 0) {
    return fail_peek(container.eof);
  } else if (!first) {
    return fail_peek(container.expected);
  }
  first = false;
  more = true;
  return true;
}

bool Syntax::array_next(bool& first, bool& more) {
  int c;
  if (!next_member<kArray>(first, more, c)) return false;
  if (!more) return true;
  // With more = true a bracket can only have come after a comma, as an empty array has already
  // ended in next_member.
  if (c == ']') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return true;
}

bool Syntax::object_next_key(bool& first, bool& more, std::string& key) {
  int c;
  if (!next_member<kObject>(first, more, c)) return false;
  if (!more) return true;
  if (c == '"') {
    in_.bump();
    return string_body(key);
  }
  if (c == '}') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return fail_peek("key must be a string");
}

bool Syntax::object_colon() {
  const int c = skip_ws();
  if (c == ':') {
    in_.bump();
    return true;
  }
  return fail_peek(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

bool Syntax::any_value(std::string* description) {
  const int c = skip_ws();
  if (c == '[' || c == '{') {
    if (!nested_value(c)) return false;
    if (description) *description = c == '[' ? "sequence" : "map";
    return true;
  }
  return scalar_value(c, description);
}

// The open arrays and objects are kept as bits on the heap, not as calls, so a document may
// nest as deep as it is long.
bool Syntax::nested_value(int c) {
  // One `first` serves all levels because it always concerns the innermost open container. For
  // [{}] it is true for the array, set to true again for the object, and false once the object
  // closes, since the array then has a member.
  auto& objects = open_objects_;
  objects.clear();
  objects.push_back(c == '{');
  in_.bump();
  bool first = true;
  while (!objects.empty()) {
    bool more = false;
    if (objects.back()) {
      // The colon is asked for only when a key was read. The key itself is not needed, so each one
      // overwrites `scratch_`.
      if (!object_next_key(first, more, scratch_) || (more && !object_colon())) return false;
    } else if (!array_next(first, more)) {
      return false;
    }
    if (!more) {
      objects.pop_back();
      // The container just closed was itself a member of its parent, so the parent now needs a
      // comma or its end.
      first = false;
      continue;
    }
    const int v = skip_ws();
    if (v == '[' || v == '{') {
      objects.push_back(v == '{');
      in_.bump();
      first = true;
    } else if (!scalar_value(v, nullptr)) {
      return false;
    }
  }
  return true;
}

bool Syntax::scalar_value(int c, std::string* description) {
  switch (c) {
    case -1:
      return fail_peek("EOF while parsing a value");
    case 'n':
      // Set before the word is checked, so the description counts only if the call returns true.
      if (description) *description = "null";
      return literal("null");
    case 't':
      if (description) *description = "boolean `true`";
      return literal("true");
    case 'f':
      if (description) *description = "boolean `false`";
      return literal("false");
    case '"':
      in_.bump();
      // A key that nested_value left in `scratch_` is no longer needed once its value starts, so
      // the buffer can be reused.
      if (!string_body(scratch_)) return false;
      if (description) *description = "string " + quoted(scratch_);
      return true;
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!number(n)) return false;
        if (description) *description = vorn::json::describe(n);
        return true;
      }
      return fail_peek("expected value");
  }
}

}  // namespace vorn::json
