/*
 * Formats one finding as a warning for the user; the path count appears twice, as paths met and as
 * links counted.
 */
#include "hardlink/excess_paths.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace vorn {

std::string warning_line(const ExcessPaths& excess) {
  return fmt::format(
      "warning: {} has {} links but was met through {} paths (a bind mount, a repeated argument "
      "or a change during the scan); it counts once, as a file of {} links",
      quoted(excess.path), excess.links, excess.paths, excess.paths);
}

}  // namespace vorn
