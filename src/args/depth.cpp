/*
 * Reads and prints a depth limit, where the largest 64-bit value stands for "inf", so a finite
 * depth of 2^64 - 1 equals the infinite one.
 */
#include "args/depth.hpp"

namespace vorn {

std::string Depth::FromStrError::message() const {
  // The qualifier is needed: the member message() hides the namespace's function of that name.
  return std::string("Value is neither \"inf\" nor a positive integer: ") +
         vorn::message(invalid_syntax);
}

Expected<Depth, Depth::FromStrError> Depth::parse(std::string_view text) {
  text = trim_unicode_whitespace(text);
  // Matched exactly and before the number, so "INF" goes to the integer parser.
  if (text == "inf") return Depth::infinite();
  auto n = parse_nonzero_u64(text);
  if (!n) return unexpected(FromStrError{n.error()});
  return Depth::finite(*n);
}

std::string Depth::to_string() const {
  return is_infinite() ? "inf" : std::to_string(limit_);
}

}  // namespace vorn
