/*
 * Formats a byte count in two stages: format_bytes picks a form (plain, small or scaled) and
 * append_output writes it as text. Keeping the form apart from the text lets a caller look at the
 * coefficient or unit without parsing a string.
 */
#include "bytes_format.hpp"

#include <array>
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
    // Tried from the largest power down, so the first that fits wins: with base 1000, 1500 stops
    // at k = 1 and scales to 1.5.
    const auto coefficient = powers[static_cast<std::size_t>(k - 1)];
    if (value >= coefficient) {
      const float scaled = v / static_cast<float>(coefficient);
      return Output{Output::Scaled{coefficient, scaled, k, kUnits[k - 1]}};
    }
  }
  // Only values below base get here, so the narrowing is exact while base is at most 65536.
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

void append_output(std::string& out, const Output& output) {
  char buf[48];
  int n = 0;
  if (const auto* plain = std::get_if<Output::Plain>(&output.form)) {
    n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(plain->value));
  } else if (const auto* small = std::get_if<Output::Small>(&output.form)) {
    // The three spaces stand where a scaled value has its point, decimal and unit letter, as in
    // "1.5K".
    n = std::snprintf(buf, sizeof buf, "%u   ", static_cast<unsigned>(small->value));
  } else {
    const auto& scaled = std::get<Output::Scaled>(output.form);
    // printf rounds the exact binary value, so an exact tie (1.25) goes to the even digit.
    n = std::snprintf(buf, sizeof buf, "%.1f%c", static_cast<double>(scaled.scaled), scaled.unit);
  }
  // snprintf returns the length it wanted, so n is a valid count only because every form fits in
  // buf.
  out.append(buf, static_cast<std::size_t>(n));
}

std::string to_string(const Output& output) {
  std::string out;
  append_output(out, output);
  return out;
}

}  // namespace vorn
