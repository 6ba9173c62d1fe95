#pragma once
// Second chart pass: the tree column. Every row gets its skeleton, connector and name, cut to
// the maximum width; rows that cannot fit are left out with their descendants.
//
// A row's slice is 2n + 3 + name columns wide (n ancestors), so whether it fits is known
// before anything is built: a row deeper than (max_width - 3) / 2 fails at once, and only the
// others have their name measured and, if needed, cut. Leaving a row out takes its whole
// subtree with it; since a parent's row always comes before its children's, one forward pass
// over the table closes the excluded set. The connector repairs follow from two counts per
// row: a parent keeps its branch towards its children while one of them is shown, and the
// last shown child of a parent is drawn as the last one. The ancestors' pieces ("│ " or "  ")
// keep their positions in the full tree; they are taken from a stack that follows the
// pre-order walk, and copied only into the rows that are shown.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/chart_passes/initial_table.hpp"
#include "util/utf8.hpp"
#include "visualizer.hpp"
#include "visualizer/column_layout.hpp"
#include "visualizer/tree.hpp"

namespace vorn::test {

// A row's tree-column text: "│ " or "  " per ancestor, the connector, then the name.
struct TreeHorizontalSlice {
  std::vector<SiblingPosition> ancestor_relative_positions;
  TreeSkeletalComponent skeletal_component;
  std::string name;

  // 2 × ancestors + 3 + the display width of the name.
  std::size_t width() const {
    return 2 * ancestor_relative_positions.size() + 3 + display_width(name);
  }
  // Fits the slice into max_width by cutting the name and adding "..."; false (slice
  // unchanged) when not even one column of name would fit.
  [[nodiscard]] bool truncate(std::size_t max_width) {
    return fit_name(name, ancestor_relative_positions.size(), max_width);
  }
  void append_text(std::string& out) const {
    for (auto position : ancestor_relative_positions) {
      out += position == SiblingPosition::NotLast ? "│ " : "  ";
    }
    out += skeletal_component.text();
    out += name;
  }
  std::string text() const {
    std::string out;
    out.reserve(4 * ancestor_relative_positions.size() + 9 + name.size());
    append_text(out);
    return out;
  }
};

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

// Builds the tree column with slices at most max_width wide, consuming the initial table; rows
// deeper than `deepest` are left out as rows that do not fit are.
template <class Name, Size S>
TreeTable<Name, S> render_tree(const Visualizer<Name, S>& visualizer,
                               InitialTable<Name, S>&& initial_table, std::size_t max_width,
                               std::size_t deepest = kEveryLevel) {
  // Taken over so that its rows are freed when this pass ends.
  auto initial = std::move(initial_table);
  auto& rows = initial.rows;
  const std::size_t count = rows.size();
  TreeTable<Name, S> table;
  table.size_column_width = initial.size_column_width;

  // Fit every row and close the excluded set over descendants. A row left out only because
  // its parent is still counts towards the tree column's width when its own slice fits.
  std::vector<std::string> names(count);
  std::vector<char> excluded(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& row = rows[i];
    bool fits = row.depth <= deepest && 2 * row.depth + 3 <= max_width;
    if (fits) {
      const auto& name = name_text(*row.node.name);
      names[i] = visualizer.escape_control_characters ? escape_control_characters(name)
                                                      : std::string(name);
      fits = fit_name(names[i], row.depth, max_width);
    }
    if (fits) {
      table.tree_column_width =
          std::max(table.tree_column_width, 2 * row.depth + 3 + display_width(names[i]));
    }
    excluded[i] = !fits || (row.parent != kNoRow && excluded[row.parent]);
  }

  std::vector<std::size_t> shown_children(count, 0);
  std::vector<std::size_t> last_shown_child(count, kNoRow);
  std::size_t shown = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (excluded[i]) continue;
    ++shown;
    const auto parent = rows[i].parent;
    if (parent == kNoRow) continue;
    ++shown_children[parent];
    last_shown_child[parent] = i;  // rows of later siblings come later
  }

  table.rows.reserve(shown);
  std::vector<SiblingPosition> path;  // positions of the current row's ancestors, root first
  for (std::size_t i = 0; i < count; ++i) {
    auto& row = rows[i];
    path.resize(row.depth);
    const auto own = sibling_position(row.node.sibling_index, row.node.sibling_count);
    const auto parent = row.parent;
    if (!excluded[i]) {
      TreeRow<Name, S> tree_row{std::move(row), {}};
      auto& slice = tree_row.tree_horizontal_slice;
      slice.ancestor_relative_positions = path;
      // The last shown child is drawn as the last one even when later siblings are left out.
      const bool last =
          parent == kNoRow ? own == SiblingPosition::Last : last_shown_child[parent] == i;
      slice.skeletal_component = {last ? SiblingPosition::Last : SiblingPosition::NotLast,
                                  visualizer.direction, shown_children[i] != 0};
      slice.name = std::move(names[i]);
      tree_row.node.children_count = shown_children[i];
      table.rows.push_back(std::move(tree_row));
    }
    path.push_back(own);
  }
  return table;
}

}  // namespace vorn::test
