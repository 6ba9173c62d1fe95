#pragma once
// Writing the run's product to standard output.
#include <string_view>

#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// Writes the chart text to standard output in one go. A reader that went away (a closed
// pipe, as with `vorn | head`) ends the run quietly; any other failure is an error.
Expected<void, RuntimeError> write_chart(std::string_view text);

}  // namespace vorn
