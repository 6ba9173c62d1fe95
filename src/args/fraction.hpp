#pragma once
// --min-ratio: a single-precision number that is neither >= 1 nor < 0.
#include <string>
#include <string_view>
#include <variant>

#include "util/expected.hpp"

namespace vorn {

namespace args {
// Why a parsed float is not a fraction.
enum class ConversionError { UpperBound, LowerBound };
}  // namespace args

enum class FloatParseError { Empty, Invalid };

class Fraction {
 public:
  struct FromStrError {
    std::variant<FloatParseError, args::ConversionError> error;
    std::string message() const;
  };

  constexpr Fraction() = default;
  // Parses the text unchanged (no trimming); NaN and -0 are accepted.
  static Expected<Fraction, FromStrError> parse(std::string_view text);
  constexpr float value() const { return value_; }

 private:
  constexpr explicit Fraction(float v) : value_(v) {}
  float value_ = 0.0f;
};

}  // namespace vorn
