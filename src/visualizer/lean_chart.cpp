#include "visualizer/lean_chart.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/bytes_format.hpp"
#include "util/utf8.hpp"
#include "visualizer/column_layout.hpp"
#include "visualizer/proportion_bar.hpp"
#include "visualizer/share.hpp"
#include "visualizer/tree.hpp"

namespace vorn {
namespace {

// The size of the pieces a streamed chart is handed out in.
constexpr std::size_t kPiece = std::size_t{1} << 20;

enum RowFlag : std::uint8_t { kShown = 1, kLastShown = 2, kHasShownChild = 4 };

// Row index meaning "no such row" (a node none of whose children is shown).
constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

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

template <class Name, Size S>
class LeanChart {
 public:
  using Tree = DataTree<Name, S>;

  explicit LeanChart(const Visualizer<Name, S>& visualizer)
      : visualizer_(visualizer), total_(visualizer.data_tree.size()) {}

  // The widest size text of any row, shown or not.
  std::size_t size_column_width() const {
    std::size_t width = 0;
    std::vector<const Tree*> stack{&visualizer_.data_tree};
    while (!stack.empty()) {
      const Tree* node = stack.back();
      stack.pop_back();
      width = std::max(width, chart_text(node->size(), visualizer_.bytes_format).size());
      for (const auto& child : node->children()) stack.push_back(&child);
    }
    return width;
  }

  // Decides which rows fit a tree column of at most max_width and notes their flags; returns
  // the widest slice of a row that fits (even one left out with its parent).
  std::size_t fit(std::size_t max_width) {
    max_width_ = max_width;
    flags_.clear();
    struct Frame {
      const Tree* node;
      std::size_t row;
      std::size_t next;
      std::size_t last_shown;
      bool shown;
    };
    std::size_t widest = 0;
    std::string scratch;
    std::vector<Frame> stack;
    auto visit = [&](const Tree& node, std::size_t depth, bool parent_shown) {
      bool fits = 2 * depth + 3 <= max_width;
      if (fits) {
        auto name = shown_name(node.name(), visualizer_.escape_control_characters, scratch);
        std::size_t name_width = 0;
        fits = fit_and_measure(name, scratch, depth, max_width, name_width);
        if (fits) widest = std::max(widest, 2 * depth + 3 + name_width);
      }
      const bool shown = fits && parent_shown;
      flags_.push_back(shown ? kShown : 0);
      stack.push_back({&node, flags_.size() - 1, 0, kNoRow, shown});
      return shown;
    };
    visit(visualizer_.data_tree, 0, true);
    if (flags_[0] & kShown) flags_[0] |= kLastShown;
    while (!stack.empty()) {
      auto& top = stack.back();
      const auto& children = top.node->children();
      if (top.next == children.size()) {
        if (top.last_shown != kNoRow) {
          flags_[top.last_shown] |= kLastShown;
          flags_[top.row] |= kHasShownChild;
        }
        stack.pop_back();
        continue;
      }
      const bool parent_shown = top.shown;
      const std::size_t depth = stack.size();
      const auto& child = children[top.next++];
      // The push in visit may move the frames: the parent is found again by its place.
      const std::size_t parent = stack.size() - 1;
      if (visit(child, depth, parent_shown)) stack[parent].last_shown = flags_.size() - 1;
    }
    return widest;
  }

  std::size_t shown_rows() const {
    return static_cast<std::size_t>(
        std::count_if(flags_.begin(), flags_.end(), [](std::uint8_t f) { return f & kShown; }));
  }

  // Writes every shown row after fit(): in pre-order or, bottom-up, the pre-order reversed.
  // With `flush`, the text goes out in pieces of about kPiece bytes and the last piece stays
  // in `out`; false when flush stopped the writing.
  bool write(std::string& out, std::size_t size_width, std::size_t tree_width,
             std::size_t bar_width, const ChartSink* flush) const {
    const std::size_t line_bound = size_width + 2 * tree_width + 3 * bar_width + 16;
    out.reserve(flush ? kPiece + line_bound : shown_rows() * line_bound);
    bool stopped = false;
    struct Frame {
      const Tree* node;
      std::size_t next;  // children visited so far
      SiblingPosition own;
    };
    std::vector<Frame> stack;
    std::string scratch;
    auto write_row = [&](std::size_t row) {
      const std::uint8_t flags = flags_[row];
      if (!(flags & kShown)) return;
      const Tree& node = *stack.back().node;
      const std::size_t depth = stack.size() - 1;
      const auto size_text = chart_text(node.size(), visualizer_.bytes_format);
      if (size_text.size() < size_width) out.append(size_width - size_text.size(), ' ');
      out += size_text;
      out += ' ';
      for (std::size_t k = 0; k < depth; ++k) {
        out += stack[k].own == SiblingPosition::NotLast ? "│ " : "  ";
      }
      out += TreeSkeletalComponent{flags & kLastShown ? SiblingPosition::Last
                                                      : SiblingPosition::NotLast,
                                   visualizer_.direction, (flags & kHasShownChild) != 0}
                 .text();
      auto line_name = shown_name(node.name(), visualizer_.escape_control_characters, scratch);
      std::size_t name_width = 0;
      (void)fit_and_measure(line_name, scratch, depth, max_width_, name_width);
      out += line_name;
      const std::size_t slice_width = 2 * depth + 3 + name_width;
      if (slice_width < tree_width) out.append(tree_width - slice_width, ' ');
      out += "│";
      std::array<S, 3> ancestors{};
      for (std::size_t k = 1; k <= 3 && k < depth; ++k) ancestors[k - 1] = stack[k].node->size();
      ProportionBarDisplay{proportion_bar(node.size(), depth, ancestors, total_, bar_width),
                           visualizer_.bar_alignment}
          .append_text(out);
      out += "│";
      const auto percentage = percentage_text(node.size().get(), total_.get());
      if (percentage.size() < 4) out.append(4 - percentage.size(), ' ');
      out += percentage;
      out += '\n';
      if (flush && out.size() >= kPiece) {
        stopped = !(*flush)(out);
        out.clear();
      }
    };

    const Tree& root = visualizer_.data_tree;
    if (visualizer_.direction == Direction::TopDown) {
      std::size_t row = 0;
      stack.push_back({&root, 0, SiblingPosition::Last});
      write_row(row++);
      while (!stack.empty() && !stopped) {
        auto& top = stack.back();
        const auto& children = top.node->children();
        if (top.next == children.size()) {
          stack.pop_back();
          continue;
        }
        const auto index = top.next++;
        stack.push_back({&children[index], 0, sibling_position(index, children.size())});
        write_row(row++);
      }
    } else {
      // Children last to first, each node after its children: the pre-order reversed.
      std::size_t row = flags_.size();
      stack.push_back({&root, 0, SiblingPosition::Last});
      while (!stack.empty() && !stopped) {
        auto& top = stack.back();
        const auto& children = top.node->children();
        if (top.next == children.size()) {
          write_row(--row);
          stack.pop_back();
          continue;
        }
        const auto index = children.size() - 1 - top.next++;
        stack.push_back({&children[index], 0, sibling_position(index, children.size())});
      }
    }
    return !stopped;
  }

 private:
  const Visualizer<Name, S>& visualizer_;
  S total_;
  std::size_t max_width_ = 0;
  std::vector<std::uint8_t> flags_;
};

}  // namespace

namespace {

// Lays the chart out (column_layout.hpp) and writes it into `out`.
template <class Name, Size S>
bool lean_chart(const Visualizer<Name, S>& visualizer, std::string& out, const ChartSink* flush) {
  LeanChart<Name, S> chart(visualizer);
  const std::size_t size_width = chart.size_column_width();
  const auto layout = lay_out_columns(visualizer.column_width_distribution, size_width,
                                      [&](std::size_t max_width) { return chart.fit(max_width); });
  return chart.write(out, size_width, layout.tree_column_width, layout.bar_width, flush);
}

}  // namespace

template <class Name, Size S>
std::string lean_chart_text(const Visualizer<Name, S>& visualizer) {
  std::string out;
  lean_chart(visualizer, out, nullptr);
  return out;
}

template <class Name, Size S>
bool lean_chart_write(const Visualizer<Name, S>& visualizer, const ChartSink& sink) {
  std::string out;
  if (!lean_chart(visualizer, out, &sink)) return false;
  return out.empty() || sink(out);
}

#define VORN_LEAN_CHART(Name, S)                                    \
  template std::string lean_chart_text(const Visualizer<Name, S>&); \
  template bool lean_chart_write(const Visualizer<Name, S>&, const ChartSink&);
VORN_LEAN_CHART(OsStringDisplay, Bytes)
VORN_LEAN_CHART(OsStringDisplay, Blocks)
VORN_LEAN_CHART(std::string, Bytes)
VORN_LEAN_CHART(std::string, Blocks)
VORN_LEAN_CHART(OsStringDisplay, Items)
VORN_LEAN_CHART(std::string, Items)
#undef VORN_LEAN_CHART

}  // namespace vorn
