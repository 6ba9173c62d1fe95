#pragma once
// --threads: "auto", "max" or a positive integer.
#include <cstddef>
#include <string>
#include <string_view>

#include "args/int_parse.hpp"
#include "util/expected.hpp"

namespace vorn {

struct Threads {
  enum Kind { Auto, Max, Fixed };

  struct FromStrError {
    IntParseError invalid_syntax;  // the only variant: InvalidSyntax
    std::string message() const;
  };

  Kind kind = Auto;
  std::size_t count = 0;  // meaningful for Fixed only

  // Trims white space; "auto", "max" or a non-zero machine-word integer.
  static Expected<Threads, FromStrError> parse(std::string_view text);
  // "auto", "max" or the decimal count.
  std::string to_string() const;

  friend bool operator==(const Threads&, const Threads&) = default;
};

}  // namespace vorn
