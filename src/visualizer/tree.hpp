#pragma once
// Second chart pass: the tree column. Every row gets its skeleton, connector and name, cut to
// the maximum width; rows that cannot fit are left out with their descendants.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/size.hpp"
#include "visualizer/initial_table.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

// Whether a node has later siblings; the root counts as last.
enum class SiblingPosition : std::uint8_t { NotLast = 0, Last = 1 };

// The three-column connector in front of a row's name.
struct TreeSkeletalComponent {
  SiblingPosition sibling_position = SiblingPosition::Last;
  Direction direction = Direction::BottomUp;
  // The node has at least one child that is shown.
  bool has_children = false;

  // "├──", "├─┴", "├─┬", "┌──", "┌─┴", "└──" or "└─┬".
  std::string_view text() const;
};

// A row's tree-column text: "│ " or "  " per ancestor, the connector, then the name.
struct TreeHorizontalSlice {
  std::vector<SiblingPosition> ancestor_relative_positions;
  TreeSkeletalComponent skeletal_component;
  std::string name;

  // 2 × ancestors + 3 + the display width of the name.
  std::size_t width() const;
  // Fits the slice into max_width by cutting the name and adding "..."; false (slice
  // unchanged) when not even one column of name would fit.
  [[nodiscard]] bool truncate(std::size_t max_width);
  void append_text(std::string& out) const;
  std::string text() const;
};

// The truncation rule on a bare name with `ancestor_count` ancestors; see
// TreeHorizontalSlice::truncate. Decided from the width formula alone when the depth already
// leaves no room.
[[nodiscard]] bool fit_name(std::string& name, std::size_t ancestor_count, std::size_t max_width);

// A shown row: the initial row with its slice; node.children_count counts the shown children.
template <class Name, Size S>
struct TreeRow : InitialRow<Name, S> {
  TreeHorizontalSlice tree_horizontal_slice;
};

// The shown rows in table order and the widths of the size and tree columns.
template <class Name, Size S>
struct TreeTable {
  std::vector<TreeRow<Name, S>> rows;
  std::size_t size_column_width = 0;
  std::size_t tree_column_width = 0;
};

// Builds the tree column with slices at most max_width wide, consuming the initial table.
template <class Name, Size S>
TreeTable<Name, S> render_tree(const Visualizer<Name, S>& visualizer,
                               InitialTable<Name, S>&& initial_table, std::size_t max_width);

}  // namespace vorn
