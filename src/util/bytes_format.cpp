#include "util/bytes_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vorn {

Output Formatter::parse_value(std::uint64_t value) const {
  const std::array<std::uint64_t, 5> powers{base, base * base, base * base * base,
                                            base * base * base * base,
                                            base * base * base * base * base};
  static constexpr char kUnits[] = {'K', 'M', 'G', 'T', 'P'};
  const float v = static_cast<float>(value);
  // The exponent is chosen on the exact integer, so 999 999 becomes "1000.0K", not "1.0M".
  for (int k = 5; k >= 1; --k) {
    const auto coefficient = powers[static_cast<std::size_t>(k - 1)];
    if (value >= coefficient) {
      const float scaled = v / static_cast<float>(coefficient);
      return Output{Output::Scaled{coefficient, scaled, k, kUnits[k - 1]}};
    }
  }
  return Output{Output::Small{static_cast<std::uint16_t>(value)}};
}

Output format_bytes(std::uint64_t value, BytesFormat format) {
  switch (format) {
    case BytesFormat::PlainNumber:
      return Output{Output::Plain{value}};
    case BytesFormat::MetricUnits:
      return METRIC.parse_value(value);
    case BytesFormat::BinaryUnits:
      return BINARY.parse_value(value);
  }
  return Output{Output::Plain{value}};
}

namespace {

// Tenths of a float rounded the way printf's "%.1f" rounds: on the exact binary value, an
// exact tie going to the even digit. False when the value is out of the integer fast path.
bool exact_tenths(float value, std::uint64_t& tenths) {
  if (!(value >= 0.0f) || value >= 1e15f) return false;
  int exponent = 0;
  const float fraction = std::frexp(value, &exponent);
  // value = mantissa * 2^(exponent - 24), the mantissa an exact 24-bit integer.
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  const int shift = 24 - exponent;
  const std::uint64_t times_ten = mantissa * 10;
  if (shift <= 0) {
    tenths = times_ten << -shift;
    return true;
  }
  if (shift >= 60) return false;
  tenths = times_ten >> shift;
  const std::uint64_t rest = times_ten & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (tenths & 1) != 0)) ++tenths;
  return true;
}

}  // namespace

void append_output(std::string& out, const Output& output) {
  char buf[48];
  char* end = buf;
  if (const auto* plain = std::get_if<Output::Plain>(&output.form)) {
    end = std::to_chars(buf, buf + sizeof buf, plain->value).ptr;
  } else if (const auto* small = std::get_if<Output::Small>(&output.form)) {
    end = std::to_chars(buf, buf + sizeof buf, small->value).ptr;
    for (int i = 0; i < 3; ++i) *end++ = ' ';
  } else {
    const auto& scaled = std::get<Output::Scaled>(output.form);
    std::uint64_t tenths = 0;
    if (exact_tenths(scaled.scaled, tenths)) {
      // Written by hand: printf costs more than the rest of a chart row.
      end = std::to_chars(buf, buf + sizeof buf, tenths / 10).ptr;
      *end++ = '.';
      *end++ = static_cast<char>('0' + tenths % 10);
      *end++ = scaled.unit;
    } else {
      end = buf + std::snprintf(buf, sizeof buf, "%.1f%c", static_cast<double>(scaled.scaled),
                                scaled.unit);
    }
  }
  out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string to_string(const Output& output) {
  std::string out;
  append_output(out, output);
  return out;
}

}  // namespace vorn
