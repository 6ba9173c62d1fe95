#pragma once
// --max-depth: "inf" or a positive integer.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "args/int_parse.hpp"
#include "util/expected.hpp"

namespace vorn {

class Depth {
 public:
  struct FromStrError {
    IntParseError invalid_syntax;  // the only variant: InvalidSyntax
    std::string message() const;
  };

  static constexpr Depth infinite() { return Depth(kInfinite); }
  static constexpr Depth finite(std::uint64_t n) { return Depth(n); }

  // Trims white space; "inf" or a non-zero unsigned 64-bit integer.
  static Expected<Depth, FromStrError> parse(std::string_view text);

  constexpr bool is_infinite() const { return limit_ == kInfinite; }
  // The numeric limit: 2^64 - 1 for an infinite depth.
  constexpr std::uint64_t limit() const { return limit_; }
  std::string to_string() const;

  friend constexpr bool operator==(Depth, Depth) = default;

 private:
  static constexpr std::uint64_t kInfinite = std::numeric_limits<std::uint64_t>::max();
  constexpr explicit Depth(std::uint64_t limit) : limit_(limit) {}
  std::uint64_t limit_;
};

}  // namespace vorn
