#pragma once
// Unsigned integer parsing with the standard library's error vocabulary
// ("invalid digit found in string", "number would be zero for non-zero type", ...).
#include <cstdint>
#include <string_view>

#include "util/expected.hpp"

namespace vorn {

enum class IntParseError { Empty, InvalidDigit, PosOverflow, Zero };

// The message of an integer-parse error.
const char* message(IntParseError e);

// An optional "+" then one or more ASCII digits, no white space.
Expected<std::uint64_t, IntParseError> parse_u64(std::string_view text);
// As parse_u64, and zero is refused with IntParseError::Zero.
Expected<std::uint64_t, IntParseError> parse_nonzero_u64(std::string_view text);

// Removes leading and trailing Unicode white space.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace vorn
