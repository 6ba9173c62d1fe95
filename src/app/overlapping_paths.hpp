#pragma once
// remove_overlapping_paths: drops directory arguments already covered by another one.
#include <string>
#include <vector>

namespace vorn {

// Removes, in place, every directory argument that names the same directory as an earlier one
// (by its real path, or by device and inode, as bind mounts of one directory do) or lies
// inside another directory argument, keeping the survivors' typed form and order.
// Only arguments that are directories themselves (not symbolic links to one) and whose real
// path can be found take part; all others stay. Never fails.
void remove_overlapping_paths(std::vector<std::string>& arguments);

}  // namespace vorn
