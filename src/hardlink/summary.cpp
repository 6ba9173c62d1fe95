/*
 * Words the refusal add_to_summary returns when detected paths outnumber links, giving links
 * first.
 */
#include "hardlink/summary.hpp"

#include <fmt/format.h>

namespace vorn {

std::string ImpossibleRecord::message() const {
  return fmt::format(
      "Impossible! Total of nlink ({}) is less than detected paths ({}). Something must have "
      "gone wrong!",
      links, detected);
}

}  // namespace vorn
