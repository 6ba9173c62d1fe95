#pragma once
// Byte counts written plain, or scaled with metric (1000) or binary (1024) unit letters.
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "util/size.hpp"

namespace vorn {

enum class BytesFormat { PlainNumber, MetricUnits, BinaryUnits };

// The result of formatting one byte count.
struct Output {
  // PlainNumber mode: the count itself, written as bare digits.
  struct Plain {
    std::uint64_t value;
  };
  // Below the scale base: digits followed by three spaces.
  struct Small {
    std::uint16_t value;
  };
  // value / coefficient with one decimal, followed by the unit letter.
  struct Scaled {
    std::uint64_t coefficient;
    float scaled;
    int exponent;
    char unit;
  };
  std::variant<Plain, Small, Scaled> form;
};

// A scale with one base, 1000 or 1024.
struct Formatter {
  std::uint64_t base;
  // Small number below the base, otherwise scaled with the exponent chosen on the exact integer.
  Output parse_value(std::uint64_t value) const;
};

inline constexpr Formatter METRIC{1000};
inline constexpr Formatter BINARY{1024};

// The Output a mode gives for a byte count.
Output format_bytes(std::uint64_t value, BytesFormat format);

// Appends the display text of an Output ("4096", "512   ", "1.5K").
void append_output(std::string& out, const Output& output);
std::string to_string(const Output& output);

// Chart text of a size: Bytes and Items per the format, Blocks always plain digits.
inline std::string chart_text(Bytes size, BytesFormat format) {
  return to_string(format_bytes(size.get(), format));
}
inline std::string chart_text(Items size, BytesFormat format) {
  return to_string(format_bytes(size.get(), format));
}
inline std::string chart_text(Blocks size, PlainFormat) {
  return std::to_string(size.get());
}

// The format a quantity is charted with: Bytes and Items take the chosen one, Blocks are
// always plain.
template <Size S>
typename S::Format chart_format(BytesFormat format) {
  if constexpr (std::is_same_v<typename S::Format, BytesFormat>) {
    return format;
  } else {
    return PlainFormat{};
  }
}

}  // namespace vorn
