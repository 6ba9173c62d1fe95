/*
 * Reads a thread setting from text and writes it back; whatever is not one of the two words is
 * left to parse_nonzero_u64 to judge.
 */
#include "args/threads.hpp"

#include <cstdint>
#include <limits>

namespace vorn {

static_assert(std::numeric_limits<std::size_t>::max() == std::numeric_limits<std::uint64_t>::max(),
              "thread counts are parsed as 64-bit machine words");

std::string Threads::FromStrError::message() const {
  return std::string("Value is neither \"auto\", \"max\", nor a number: ") +
         vorn::message(invalid_syntax);
}

Expected<Threads, Threads::FromStrError> Threads::parse(std::string_view text) {
  text = trim_unicode_whitespace(text);
  if (text == "max") return Threads{Max, 0};
  // Both words carry count 0, so the defaulted equality matches a default Threads.
  if (text == "auto") return Threads{Auto, 0};
  auto n = parse_nonzero_u64(text);
  if (!n) return unexpected(FromStrError{n.error()});
  // Loses nothing: the assertion above makes size_t span the parsed type.
  return Threads{Fixed, static_cast<std::size_t>(*n)};
}

std::string Threads::to_string() const {
  switch (kind) {
    case Auto:
      return "auto";
    case Max:
      return "max";
    case Fixed:
      return std::to_string(count);
  }
  return "auto";
}

}  // namespace vorn
