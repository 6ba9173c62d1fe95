/*
 * Chooses the connector before a name and cuts names by display columns, not bytes.
 */
#include "visualizer/tree.hpp"

#include "util/utf8.hpp"

namespace vorn {

std::string_view TreeSkeletalComponent::text() const {
  const bool last = sibling_position == SiblingPosition::Last;
  if (!has_children) return last ? (direction == Direction::TopDown ? "└──" : "┌──") : "├──";
  if (direction == Direction::TopDown) return last ? "└─┬" : "├─┬";
  return last ? "┌─┴" : "├─┴";
}

bool fit_name(std::string& name, std::size_t ancestor_count, std::size_t max_width) {
  const std::size_t skeleton = 2 * ancestor_count + 3;
  if (skeleton > max_width) return false;
  if (skeleton + display_width(name) <= max_width) return true;
  const std::size_t fixed = skeleton + 3;  // with "..."
  // With 2 ancestors the skeleton takes 7 columns and fixed is 10: a name that is too wide fails
  // at max_width 10 and keeps one column at 11.
  if (max_width <= fixed) return false;
  name.resize(prefix_within_width(name, max_width - fixed).size());
  name += "...";
  return true;
}

}  // namespace vorn
