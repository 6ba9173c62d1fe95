// Float parsing for --min-ratio.
//
// The accepted syntax is checked here, byte by byte, rather than left to strtof, whose
// answer depends on the locale (a decimal comma) and which also takes hexadecimal
// numbers and leading white space. The grammar: an optional sign, then either one of
// the words "inf", "infinity" or "nan" in any case, or digits with an optional "." and
// fraction (at least one digit on either side) and an optional exponent "e"/"E" with
// its own optional sign and at least one digit. Only the unsigned numeric part is handed
// to std::from_chars, which is locale-independent; the sign is applied afterwards.
#include "args/fraction.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vorn {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  return pos;
}

// Whether the unsigned numeric part is well formed; sets the power of ten of its
// leading non-zero digit, used to tell overflow from underflow.
bool is_decimal(std::string_view s, long long& magnitude) {
  std::size_t pos = skip_digits(s, 0);
  const std::size_t int_digits = pos;
  std::size_t frac_digits = 0;
  std::size_t frac_begin = pos;
  if (pos < s.size() && s[pos] == '.') {
    frac_begin = pos + 1;
    pos = skip_digits(s, frac_begin);
    frac_digits = pos - frac_begin;
  }
  if (int_digits + frac_digits == 0) return false;
  long long exponent = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    const std::size_t exp_begin = pos;
    pos = skip_digits(s, pos);
    if (pos == exp_begin) return false;
    for (std::size_t i = exp_begin; i < pos && exponent < 1'000'000'000; ++i) {
      exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (pos != s.size()) return false;
  magnitude = exponent;
  std::size_t i = 0;
  while (i < int_digits && s[i] == '0') ++i;
  if (i < int_digits) {
    magnitude += static_cast<long long>(int_digits - i) - 1;
  } else {
    std::size_t j = frac_begin;
    while (j < frac_begin + frac_digits && s[j] == '0') ++j;
    magnitude -= static_cast<long long>(j - frac_begin) + 1;
  }
  return true;
}

Expected<float, FloatParseError> parse_float(std::string_view text) {
  if (text.empty()) return unexpected(FloatParseError::Empty);
  bool negative = false;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  float value = 0.0f;
  long long magnitude = 0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    value = std::numeric_limits<float>::infinity();
  } else if (equals_ignoring_case(body, "nan")) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else if (is_decimal(body, magnitude)) {
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // Too large rounds to infinity, too small to zero, as correct rounding would give.
      value = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
      return unexpected(FloatParseError::Invalid);
    }
  } else {
    return unexpected(FloatParseError::Invalid);
  }
  return negative ? -value : value;
}

}  // namespace

std::string Fraction::FromStrError::message() const {
  if (const auto* parse = std::get_if<FloatParseError>(&error)) {
    switch (*parse) {
      case FloatParseError::Empty:
        return "cannot parse float from empty string";
      case FloatParseError::Invalid:
        return "invalid float literal";
    }
  }
  switch (std::get<args::ConversionError>(error)) {
    case args::ConversionError::UpperBound:
      return "greater than or equal to 1";
    case args::ConversionError::LowerBound:
      return "less than 0";
  }
  return "invalid fraction";
}

Expected<Fraction, Fraction::FromStrError> Fraction::parse(std::string_view text) {
  auto value = parse_float(text);
  if (!value) return unexpected(FromStrError{value.error()});
  // Ordinary comparisons: NaN fails both and is accepted, and so is -0.
  if (*value >= 1.0f) return unexpected(FromStrError{args::ConversionError::UpperBound});
  if (*value < 0.0f) return unexpected(FromStrError{args::ConversionError::LowerBound});
  return Fraction(*value);
}

}  // namespace vorn
