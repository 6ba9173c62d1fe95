#include "visualizer/lean_chart.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data_tree/fold.hpp"
#include "data_tree/ordered_text.hpp"
#include "util/bytes_format.hpp"
#include "util/utf8.hpp"
#include "visualizer/chart_colors.hpp"
#include "visualizer/column_layout.hpp"
#include "visualizer/proportion_bar.hpp"
#include "visualizer/share.hpp"
#include "visualizer/tree.hpp"

namespace vorn {
namespace {

// "No such child": a node none of whose children fits.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The text a name is drawn with, borrowed from the node when it needs no change (plain
// UTF-8, no escaping), otherwise made in `scratch`.
template <class Name>
std::string_view shown_name(const Name& name, bool escape, std::string& scratch) {
  if (!escape) {
    if constexpr (std::is_same_v<Name, OsStringDisplay>) {
      if (is_valid_utf8(name.bytes())) return name.bytes();
    } else {
      return name_text(name);
    }
  }
  scratch = escape ? escape_control_characters(name_text(name)) : std::string(name_text(name));
  return scratch;
}

// Fits a name to a slice of `depth` ancestors within max_width (see fit_name), cutting it in
// `scratch` when it is too wide, and gives its display width; false when it does not fit.
bool fit_and_measure(std::string_view& name, std::string& scratch, std::size_t depth,
                     std::size_t max_width, std::size_t& width) {
  const std::size_t skeleton = 2 * depth + 3;
  if (skeleton > max_width) return false;
  width = display_width(name);
  if (skeleton + width <= max_width) return true;
  if (name.data() != scratch.data()) scratch.assign(name);
  if (!fit_name(scratch, depth, max_width)) return false;
  name = scratch;
  width = display_width(name);
  return true;
}

// The piece of the tree column an ancestor at `position` puts in front of its descendants.
std::string_view skeleton_piece(SiblingPosition position) {
  return position == SiblingPosition::NotLast ? "│ " : "  ";
}

// The kind of entry a node names: what the scan or the export said, and a directory for a node
// with children (a document says no more).
template <class Name, Size S>
FileKind kind_of(const DataTree<Name, S>& node) {
  FileKind kind = FileKind::Plain;
  if constexpr (std::is_same_v<Name, OsStringDisplay>) kind = node.name().kind();
  return kind == FileKind::Plain && !node.children().empty() ? FileKind::Directory : kind;
}

// The bytes a name is matched and found on disk by.
inline std::string_view raw_name(const OsStringDisplay& name) {
  return name.bytes();
}
inline std::string_view raw_name(const std::string& name) {
  return name;
}

// A path with one more component, as the scan joins them ("" + "a" is "a", "/" + "a" is "/a").
void append_component(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

// The bar in green and the share bold from a half up, faint below a tenth: colours of the
// terminal's own palette, which read on dark and light themes alike.
constexpr std::string_view kBarColor = "\033[32m";
constexpr std::string_view kLargeShare = "\033[1m";
constexpr std::string_view kSmallShare = "\033[2m";
constexpr std::string_view kReset = "\033[0m";

// The widths a chart's lines are written with.
struct LineWidths {
  std::size_t max_tree_width;  // the limit names were fitted to
  std::size_t size;
  std::size_t tree;
  std::size_t bar;
  std::size_t deepest = kEveryLevel;  // rows deeper than this are left out
};

// The chart as par_write_ordered makes it. A row is shown when its name fits and its parent is
// shown; its connector is a last child's when no later sibling is shown, and has a branch when
// one of its children is shown. Children after the last that fits are never shown, so a shown
// node looks for that child from the end of its list (almost always its last) and its walk
// stops there; a subtree that is not shown is never entered. A bottom-up chart is the
// top-down lines in reverse: children last to first, each node after its children.
template <class Name, Size S, Direction D>
class ChartText {
 public:
  using Node = DataTree<Name, S>;
  // A shown node, as its own line and its children's need it.
  struct Frame {
    std::size_t depth;
    bool last_shown;             // its connector is a last child's
    std::size_t last_fit;        // its last child that fits, or kNone
    SiblingPosition position;    // in its parent's list: the piece it puts before its children
    std::string skeleton;        // its ancestors' pieces
    std::array<S, 3> ancestors;  // the sizes of its ancestors at depths 1 to 3
    std::string path;            // where it is on disk, when links are looked up
  };
  static constexpr bool kChildrenReversed = D == Direction::BottomUp;

  ChartText(const Visualizer<Name, S>& visualizer, LineWidths widths)
      : visualizer_(visualizer),
        total_(visualizer.data_tree.size()),
        widths_(widths),
        colors_(visualizer.colors),
        tracks_paths_(colors_ != nullptr && colors_->link_target_missing &&
                      colors_->names.colours_orphans()) {}

  // The bytes of a line, about: the tree's characters and the bar's blocks are three bytes
  // wide, and a bar is blocks and spaces.
  std::size_t bytes_per_node() const { return widths_.size + widths_.tree + 2 * widths_.bar + 16; }

  std::optional<Frame> root_frame(const Node& root) const {
    std::string scratch;
    std::string_view name;
    std::size_t width = 0;
    if (!fits(root, 0, scratch, name, width)) return std::nullopt;
    Frame frame{.depth = 0,
                .last_shown = true,
                .last_fit = last_fit(root, 0),
                .position = SiblingPosition::Last,
                .skeleton = {},
                .ancestors = {}};
    // A root that joins the path arguments is nowhere; its children are the paths.
    if (tracks_paths_ && !visualizer_.joined_root) frame.path = raw_name(root.name());
    return frame;
  }

  std::optional<Frame> child_frame(const Frame& parent, const Node& node, std::size_t index) const {
    if (parent.last_fit == kNone || index > parent.last_fit) return std::nullopt;
    std::string scratch;
    std::string_view name;
    std::size_t width = 0;
    const Node& child = node.children()[index];
    if (!fits(child, parent.depth + 1, scratch, name, width)) return std::nullopt;
    Frame frame{.depth = parent.depth + 1,
                .last_shown = index == parent.last_fit,
                .last_fit = last_fit(child, parent.depth + 1),
                .position = sibling_position(index, node.children().size()),
                .skeleton = parent.skeleton,
                .ancestors = children_ancestors(parent.ancestors, parent.depth, node.size())};
    frame.skeleton += skeleton_piece(parent.position);
    if (tracks_paths_) {
      frame.path = parent.path;
      append_component(frame.path, raw_name(child.name()));
    }
    return frame;
  }

  void head(const Frame& frame, const Node& node, std::string& out) const {
    if constexpr (D == Direction::TopDown) write_line(frame, node, out);
  }
  void tail(const Frame& frame, const Node& node, std::string& out) const {
    if constexpr (D == Direction::BottomUp) write_line(frame, node, out);
  }

  // The subtrees of the children [first, last) of a shown node, walked with a stack of their
  // own and one skeleton text that grows and shrinks with it.
  void children(const Frame& frame, const Node& node, std::size_t first, std::size_t last,
                std::string& out) const {
    if (frame.last_fit == kNone || first > frame.last_fit) return;
    last = std::min(last, frame.last_fit + 1);
    Walk walk{.skeleton = frame.skeleton};
    walk.skeleton += skeleton_piece(frame.position);
    walk.path = frame.path;
    const Open parent{
        .node = &node,
        .depth = frame.depth,
        .last_fit = frame.last_fit,
        .skeleton_length = frame.skeleton.size(),
        .kids_ancestors = children_ancestors(frame.ancestors, frame.depth, node.size())};
    if constexpr (D == Direction::TopDown) {
      for (std::size_t i = first; i < last; ++i) top_down(walk, parent, i, out);
    } else {
      for (std::size_t i = last; i-- > first;) bottom_up(walk, parent, i, out);
    }
  }

 private:
  // A node being walked inside a piece.
  struct Open {
    const Node* node;
    std::size_t depth;
    std::size_t last_fit;
    std::size_t skeleton_length;  // of its own line
    std::size_t path_length;      // of its parent's path
    std::array<S, 3> kids_ancestors;
    std::size_t next = 0;  // children visited so far
    bool last_shown = false;
  };
  struct Walk {
    std::string skeleton;  // the pieces in front of the connector of the children being visited
    std::string path;      // the path of their parent, when links are looked up
    std::string scratch;
    std::vector<Open> stack;
  };

  static std::array<S, 3> children_ancestors(std::array<S, 3> ancestors, std::size_t depth,
                                             S size) {
    if (depth >= 1 && depth <= 3) ancestors[depth - 1] = size;
    return ancestors;
  }

  bool fits(const Node& node, std::size_t depth, std::string& scratch, std::string_view& name,
            std::size_t& width) const {
    if (depth > widths_.deepest || 2 * depth + 3 > widths_.max_tree_width) return false;
    name = shown_name(node.name(), visualizer_.escape_control_characters, scratch);
    return fit_and_measure(name, scratch, depth, widths_.max_tree_width, width);
  }

  // The last child of `node` (at `depth`) that fits, or kNone.
  std::size_t last_fit(const Node& node, std::size_t depth) const {
    const auto& children = node.children();
    if (children.empty() || depth + 1 > widths_.deepest ||
        2 * (depth + 1) + 3 > widths_.max_tree_width) {
      return kNone;
    }
    std::string scratch;
    std::string_view name;
    std::size_t width = 0;
    for (std::size_t i = children.size(); i-- > 0;) {
      if (fits(children[i], depth + 1, scratch, name, width)) return i;
    }
    return kNone;
  }

  // Child i of `from` opened for a walk, when its row fits the tree column; its shown name and
  // width in `name` and `width`.
  std::optional<Open> open_child(Walk& walk, const Open& from, std::size_t i,
                                 std::string_view& name, std::size_t& width) const {
    const Node& child = from.node->children()[i];
    const std::size_t depth = from.depth + 1;
    if (!fits(child, depth, walk.scratch, name, width)) return std::nullopt;
    return Open{.node = &child,
                .depth = depth,
                .last_fit = last_fit(child, depth),
                .skeleton_length = walk.skeleton.size(),
                .path_length = walk.path.size(),
                .kids_ancestors = children_ancestors(from.kids_ancestors, depth, child.size())};
  }

  // Whether the row of a link names a target that is not there, the row's node being at
  // `path`, or below `parent` when `path` is null.
  bool broken_link(const Node& node, const std::string* path, std::string_view parent) const {
    if (!tracks_paths_ || kind_of(node) != FileKind::Symlink) return false;
    if (path != nullptr) return colors_->link_target_missing(*path);
    std::string own(parent);
    append_component(own, raw_name(node.name()));
    return colors_->link_target_missing(own);
  }

  // Enters an opened child in the walk: its pieces and its path for its own children.
  void descend(Walk& walk, const Open& child, std::string_view piece) const {
    walk.skeleton += piece;
    if (tracks_paths_) append_component(walk.path, raw_name(child.node->name()));
  }

  // Child i of `parent` and its subtree, top-down: a node's line, then its children's.
  void top_down(Walk& walk, const Open& parent, std::size_t index, std::string& out) const {
    auto& stack = walk.stack;
    stack.clear();
    const auto visit = [&](const Open& from, std::size_t i) {
      std::string_view name;
      std::size_t width = 0;
      auto child = open_child(walk, from, i, name, width);
      if (!child) return;
      write_line(*child->node, child->depth, i == from.last_fit, child->last_fit != kNone,
                 walk.skeleton, from.kids_ancestors, name, width,
                 broken_link(*child->node, nullptr, walk.path), out);
      if (child->last_fit == kNone) return;
      const auto piece = skeleton_piece(sibling_position(i, from.node->children().size()));
      stack.push_back(*child);  // may move `from`, which is not used after it
      descend(walk, stack.back(), piece);
    };
    visit(parent, index);
    while (!stack.empty()) {
      Open& top = stack.back();
      if (top.next > top.last_fit) {
        walk.skeleton.resize(top.skeleton_length);
        walk.path.resize(top.path_length);
        stack.pop_back();
        continue;
      }
      const std::size_t i = top.next++;
      visit(top, i);  // may push: `top` is not used after it
    }
  }

  // Child i of `parent` and its subtree, bottom-up: children last to first, then the node.
  void bottom_up(Walk& walk, const Open& parent, std::size_t index, std::string& out) const {
    auto& stack = walk.stack;
    stack.clear();
    const auto enter = [&](const Open& from, std::size_t i) {
      std::string_view name;  // written when the node closes, its children drawn
      std::size_t width = 0;
      auto child = open_child(walk, from, i, name, width);
      if (!child) return;
      child->next = child->last_fit == kNone ? 0 : child->last_fit + 1;
      child->last_shown = i == from.last_fit;
      const auto piece = skeleton_piece(sibling_position(i, from.node->children().size()));
      stack.push_back(*child);  // may move `from`, which is not used after it
      descend(walk, stack.back(), piece);
    };
    enter(parent, index);
    while (!stack.empty()) {
      Open& top = stack.back();
      if (top.next > 0) {
        const std::size_t i = --top.next;
        enter(top, i);  // may push: `top` is not used after it
        continue;
      }
      walk.skeleton.resize(top.skeleton_length);
      walk.path.resize(top.path_length);
      std::string_view name;
      std::size_t width = 0;
      fits(*top.node, top.depth, walk.scratch, name, width);
      const Open& from = stack.size() >= 2 ? stack[stack.size() - 2] : parent;
      write_line(*top.node, top.depth, top.last_shown, top.last_fit != kNone, walk.skeleton,
                 from.kids_ancestors, name, width, broken_link(*top.node, nullptr, walk.path), out);
      stack.pop_back();
    }
  }

  void write_line(const Frame& frame, const Node& node, std::string& out) const {
    std::string scratch;
    std::string_view name;
    std::size_t width = 0;
    fits(node, frame.depth, scratch, name, width);
    write_line(node, frame.depth, frame.last_shown, frame.last_fit != kNone, frame.skeleton,
               frame.ancestors, name, width, broken_link(node, &frame.path, {}), out);
  }

  // One line: size, skeleton, connector, name, bar, percentage; with colours, the name as ls
  // colours it and the bar and share in theirs, the widths unchanged.
  void write_line(const Node& node, std::size_t depth, bool last_shown, bool has_shown_child,
                  std::string_view skeleton, const std::array<S, 3>& ancestors,
                  std::string_view name, std::size_t name_width, bool broken_link,
                  std::string& out) const {
    const auto size_text = chart_text(node.size(), visualizer_.bytes_format);
    if (size_text.size() < widths_.size) out.append(widths_.size - size_text.size(), ' ');
    out += size_text;
    out += ' ';
    out += skeleton;
    out += TreeSkeletalComponent{last_shown ? SiblingPosition::Last : SiblingPosition::NotLast, D,
                                 has_shown_child}
               .text();
    if (colors_ != nullptr) {
      colors_->names.append(out, name, raw_name(node.name()), kind_of(node), broken_link);
    } else {
      out += name;
    }
    const std::size_t slice_width = 2 * depth + 3 + name_width;
    if (slice_width < widths_.tree) out.append(widths_.tree - slice_width, ' ');
    out += "│";
    if (colors_ != nullptr) out += kBarColor;
    ProportionBarDisplay{proportion_bar(node.size(), depth, ancestors, total_, widths_.bar),
                         visualizer_.bar_alignment}
        .append_text(out);
    if (colors_ != nullptr) out += kReset;
    out += "│";
    const auto percentage = percentage_text(node.size().get(), total_.get());
    if (percentage.size() < 4) out.append(4 - percentage.size(), ' ');
    const std::string_view share_color = colors_ == nullptr                ? std::string_view()
                                         : share_at_least(node.size(), 50) ? kLargeShare
                                         : share_at_least(node.size(), 10) ? std::string_view()
                                                                           : kSmallShare;
    out += share_color;
    out += percentage;
    if (!share_color.empty()) out += kReset;
    out += '\n';
  }

  // Whether a size is at least `percent` of the total.
  bool share_at_least(S size, unsigned percent) const {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<Wide>(size.get()) * 100 >= static_cast<Wide>(total_.get()) * percent;
  }

  const Visualizer<Name, S>& visualizer_;
  S total_;
  LineWidths widths_;
  const ChartColors* colors_;
  // Rows carry their paths: links are coloured apart when their target is missing.
  bool tracks_paths_;
};

// What the layout needs of every row, shown or not: the widest size text, the deepest row and
// the widest tree column any row needs to be shown (row_need).
struct RowsMeasure {
  std::size_t size_width = 0;
  std::size_t deepest = 0;
  std::size_t need = 0;
};

// The display width of a name up to 4 columns: all row_need looks at.
std::size_t width_up_to_four(std::string_view name) {
  const auto prefix = prefix_within_width(name, 4);
  return prefix.size() < name.size() ? 4 : display_width(prefix);
}

template <class Name>
std::size_t name_need(const Name& name, bool escape, std::size_t depth) {
  std::string scratch;
  return row_need(depth, width_up_to_four(shown_name(name, escape, scratch)));
}

template <class Name, Size S>
RowsMeasure measure_rows(const Visualizer<Name, S>& visualizer) {
  return par_fold(
      visualizer.data_tree, RowsMeasure{},
      [&](const DataTree<Name, S>& node, std::size_t depth) {
        return RowsMeasure{
            .size_width = chart_text(node.size(), visualizer.bytes_format).size(),
            .deepest = depth,
            .need = name_need(node.name(), visualizer.escape_control_characters, depth)};
      },
      [](const RowsMeasure& a, const RowsMeasure& b) {
        return RowsMeasure{.size_width = std::max(a.size_width, b.size_width),
                           .deepest = std::max(a.deepest, b.deepest),
                           .need = std::max(a.need, b.need)};
      });
}

// The greatest row_need of the rows down to `deepest`.
template <class Name, Size S>
std::size_t rows_need(const Visualizer<Name, S>& visualizer, std::size_t deepest) {
  return par_fold(
      visualizer.data_tree, std::size_t{0},
      [&](const DataTree<Name, S>& node, std::size_t depth) {
        return name_need(node.name(), visualizer.escape_control_characters, depth);
      },
      [](std::size_t a, std::size_t b) { return std::max(a, b); }, deepest);
}

// The widest slice of a row down to `deepest` that fits a tree column of at most max_width,
// even of a row left out with its parent. No row deeper than the width allows is looked at.
template <class Name, Size S>
std::size_t widest_fitting_slice(const Visualizer<Name, S>& visualizer, std::size_t max_width,
                                 std::size_t deepest) {
  if (max_width < 3) return 0;
  return par_fold(
      visualizer.data_tree, std::size_t{0},
      [&](const DataTree<Name, S>& node, std::size_t depth) -> std::size_t {
        std::string scratch;
        auto name = shown_name(node.name(), visualizer.escape_control_characters, scratch);
        std::size_t width = 0;
        if (!fit_and_measure(name, scratch, depth, max_width, width)) return 0;
        return 2 * depth + 3 + width;
      },
      [](std::size_t a, std::size_t b) { return std::max(a, b); },
      std::min((max_width - 3) / 2, deepest));
}

// Lays the chart out (column_layout.hpp), tells `fit` how it fits its width and, when any row
// fits, hands its text to `sink`.
template <class Name, Size S>
bool lean_chart(const Visualizer<Name, S>& visualizer, const TextSink& sink, ChartFit* fit) {
  const RowsMeasure rows = measure_rows(visualizer);
  const auto laid_out = lay_out_chart(
      visualizer.column_width_distribution, rows.size_width, rows.deepest,
      [&](std::size_t deepest) {
        return deepest >= rows.deepest ? rows.need : rows_need(visualizer, deepest);
      },
      [&](std::size_t max_width, std::size_t deepest) {
        return widest_fitting_slice(visualizer, max_width, deepest);
      });
  const ChartFit outcome = chart_fit(visualizer.column_width_distribution, laid_out);
  if (fit != nullptr) *fit = outcome;
  const auto* layout = std::get_if<ChartLayout>(&laid_out);
  if (layout == nullptr) return true;
  const LineWidths widths{.max_tree_width = layout->columns.max_tree_width,
                          .size = rows.size_width,
                          .tree = layout->columns.tree_column_width,
                          .bar = layout->columns.bar_width,
                          .deepest = layout->deepest};
  if (visualizer.direction == Direction::TopDown) {
    return par_write_ordered(visualizer.data_tree,
                             ChartText<Name, S, Direction::TopDown>(visualizer, widths), sink);
  }
  return par_write_ordered(visualizer.data_tree,
                           ChartText<Name, S, Direction::BottomUp>(visualizer, widths), sink);
}

}  // namespace

template <class Name, Size S>
std::string lean_chart_text(const Visualizer<Name, S>& visualizer) {
  std::string out;
  lean_chart(
      visualizer,
      [&](std::string_view piece) {
        out += piece;
        return true;
      },
      nullptr);
  return out;
}

template <class Name, Size S>
bool lean_chart_write(const Visualizer<Name, S>& visualizer, const ChartSink& sink, ChartFit* fit) {
  return lean_chart(visualizer, sink, fit);
}

#define VORN_LEAN_CHART(Name, S)                                    \
  template std::string lean_chart_text(const Visualizer<Name, S>&); \
  template bool lean_chart_write(const Visualizer<Name, S>&, const ChartSink&, ChartFit*);
VORN_LEAN_CHART(OsStringDisplay, Bytes)
VORN_LEAN_CHART(OsStringDisplay, Blocks)
VORN_LEAN_CHART(std::string, Bytes)
VORN_LEAN_CHART(std::string, Blocks)
VORN_LEAN_CHART(OsStringDisplay, Items)
VORN_LEAN_CHART(std::string, Items)
#undef VORN_LEAN_CHART

}  // namespace vorn
