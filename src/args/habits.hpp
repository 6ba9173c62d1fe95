#pragma once
// Hints for options that users of du, dust, ncdu and gdu type by habit and vorn does not have:
// one line naming what vorn does instead.
#include <optional>
#include <string_view>

namespace vorn::args {

// The hint for an option name as typed ("-a", "--apparent-size"; a short option without its
// attached value), or nothing when it is not a habit vorn knows of.
std::optional<std::string_view> habit_hint(std::string_view option);

}  // namespace vorn::args
