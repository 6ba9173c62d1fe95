#pragma once
// The tree column's pieces: the connector in front of a name, where a node stands among its
// siblings, and the rule that cuts a name to the column.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "visualizer/settings.hpp"

namespace vorn {

// Whether a node has later siblings; the root counts as last.
enum class SiblingPosition : std::uint8_t { NotLast = 0, Last = 1 };

// The position of the child at `sibling_index` among `sibling_count` children.
inline SiblingPosition sibling_position(std::size_t sibling_index, std::size_t sibling_count) {
  return sibling_index + 1 >= sibling_count ? SiblingPosition::Last : SiblingPosition::NotLast;
}

// The three-column connector in front of a row's name.
struct TreeSkeletalComponent {
  SiblingPosition sibling_position = SiblingPosition::Last;
  Direction direction = Direction::BottomUp;
  // The node has at least one child that is shown.
  bool has_children = false;

  // "├──", "├─┴", "├─┬", "┌──", "┌─┴", "└──" or "└─┬".
  std::string_view text() const;
};

// Fits a name with `ancestor_count` ancestors into a slice ("│ " or "  " per ancestor, the
// connector, the name) of at most max_width columns, cutting it and adding "..." when it is
// too wide; false (name unchanged) when not even one column of name would fit. Decided from
// the width formula alone when the depth already leaves no room.
[[nodiscard]] bool fit_name(std::string& name, std::size_t ancestor_count, std::size_t max_width);

}  // namespace vorn
