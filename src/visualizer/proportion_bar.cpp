// Bar column and line layout.
//
// A row's bar shows its own share in full blocks, then what its ancestors at depths 3, 2
// and 1 add beyond it in ever lighter shades, and blanks for the rest. The counts are
// differences of rounded shares; a sound tree never has a node larger than its parent, so
// they cannot go below zero, and the shares are clamped into each other so that a tree that
// breaks the rule still gets a bar of the right width instead of a wrapped count.
#include "visualizer/proportion_bar.hpp"

#include <algorithm>

#include "util/utf8.hpp"
#include "visualizer.hpp"

namespace vorn {

// A size times a width (or 100) needs up to 128 bits.
__extension__ typedef unsigned __int128 Wide;
namespace {

constexpr std::string_view kBlocks[] = {"█", "▓", "▒", "░", " "};

// Each block character repeated, so that a run is appended in a few copies, not one per
// character.
constexpr std::size_t kRunPieces = 64;
const std::string& repeated(ProportionBarBlock block) {
  static const auto runs = [] {
    std::array<std::string, 5> out;
    for (std::size_t b = 0; b < out.size(); ++b) {
      for (std::size_t i = 0; i < kRunPieces; ++i) out[b] += kBlocks[b];
    }
    return out;
  }();
  return runs[static_cast<std::size_t>(block)];
}

void append_run(std::string& out, ProportionBarBlock block, std::size_t count) {
  const std::string& run = repeated(block);
  const std::size_t piece = run.size() / kRunPieces;
  for (; count > kRunPieces; count -= kRunPieces) out += run;
  out.append(run, 0, count * piece);
}

void append_spaces(std::string& out, std::size_t count) {
  out.append(count, ' ');
}

}  // namespace

std::string_view text(ProportionBarBlock block) {
  return kBlocks[static_cast<std::size_t>(block)];
}

void ProportionBarDisplay::append_text(std::string& out) const {
  using B = ProportionBarBlock;
  if (alignment == BarAlignment::Left) {
    append_run(out, B::Level0, bar.level0);
    append_run(out, B::Level1, bar.level1);
    append_run(out, B::Level2, bar.level2);
    append_run(out, B::Level3, bar.level3);
    append_spaces(out, bar.level4);
  } else {
    append_spaces(out, bar.level4);
    append_run(out, B::Level3, bar.level3);
    append_run(out, B::Level2, bar.level2);
    append_run(out, B::Level1, bar.level1);
    append_run(out, B::Level0, bar.level0);
  }
}

std::string ProportionBarDisplay::text() const {
  std::string out;
  out.reserve(3 * (bar.level0 + bar.level1 + bar.level2 + bar.level3) + bar.level4);
  append_text(out);
  return out;
}

std::size_t bar_length(std::uint64_t x, std::uint64_t total, std::size_t width) {
  if (total == 0) return 0;
  const auto product = static_cast<Wide>(x) * width;
  auto quotient = product / total;
  // An exact half counts up.
  if (2 * (product % total) >= total) ++quotient;
  return static_cast<std::size_t>(std::min<Wide>(quotient, width));
}

template <Size S>
ProportionBar proportion_bar(S size, std::size_t depth, const std::array<S, 3>& ancestor_sizes,
                             S total, std::size_t width) {
  const auto length = [&](S x) { return bar_length(x.get(), total.get(), width); };
  const std::size_t own = length(size);
  const std::size_t a1 = depth >= 2 ? length(ancestor_sizes[0]) : own;
  const std::size_t a2 = std::min(depth >= 3 ? length(ancestor_sizes[1]) : own, a1);
  const std::size_t a3 = std::min(depth >= 4 ? length(ancestor_sizes[2]) : own, a2);
  const std::size_t full = std::min(own, a3);
  return {full, a3 - full, a2 - a3, a1 - a2, width - a1};
}

template <class Name, Size S>
std::vector<BarRow<Name, S>> render_bars(TreeTable<Name, S>&& tree_table, S total,
                                         std::size_t bar_width) {
  // Taken over so that the tree rows are freed when this pass ends.
  auto tree_rows = std::move(tree_table.rows);
  std::vector<BarRow<Name, S>> rows;
  rows.reserve(tree_rows.size());
  for (auto& row : tree_rows) {
    const auto bar = proportion_bar(row.node.size, row.depth, row.ancestor_sizes, total, bar_width);
    rows.push_back(BarRow<Name, S>{std::move(row), bar});
  }
  return rows;
}

template <class Name, Size S>
std::size_t line_capacity(const BarRow<Name, S>& row, std::size_t size_column_width,
                          std::size_t tree_column_width) {
  const auto& slice = row.tree_horizontal_slice;
  const auto& bar = row.proportion_bar;
  // "│" and the block characters take three bytes, "│ " four.
  return std::max(size_column_width, row.size_text.size()) + 1 +
         4 * slice.ancestor_relative_positions.size() + 9 + slice.name.size() + tree_column_width +
         3 + 3 * (bar.level0 + bar.level1 + bar.level2 + bar.level3) + bar.level4 + 3 +
         std::max<std::size_t>(4, row.percentage_text.size());
}

template <class Name, Size S>
void append_line(std::string& out, const BarRow<Name, S>& row, std::size_t size_column_width,
                 std::size_t tree_column_width, BarAlignment alignment) {
  const auto& slice = row.tree_horizontal_slice;
  // Size texts are ASCII: their length is their width.
  if (row.size_text.size() < size_column_width) {
    append_spaces(out, size_column_width - row.size_text.size());
  }
  out += row.size_text;
  out += ' ';
  slice.append_text(out);
  const auto slice_width = slice.width();
  if (slice_width < tree_column_width) append_spaces(out, tree_column_width - slice_width);
  out += "│";
  ProportionBarDisplay{row.proportion_bar, alignment}.append_text(out);
  out += "│";
  if (row.percentage_text.size() < 4) append_spaces(out, 4 - row.percentage_text.size());
  out += row.percentage_text;
}

template ProportionBar proportion_bar(Bytes, std::size_t, const std::array<Bytes, 3>&, Bytes,
                                      std::size_t);
template ProportionBar proportion_bar(Blocks, std::size_t, const std::array<Blocks, 3>&, Blocks,
                                      std::size_t);
template ProportionBar proportion_bar(Items, std::size_t, const std::array<Items, 3>&, Items,
                                      std::size_t);

#define VORN_BAR_PASS(Name, S)                                                              \
  template std::vector<BarRow<Name, S>> render_bars(TreeTable<Name, S>&&, S, std::size_t);  \
  template std::size_t line_capacity(const BarRow<Name, S>&, std::size_t, std::size_t);     \
  template void append_line(std::string&, const BarRow<Name, S>&, std::size_t, std::size_t, \
                            BarAlignment);
VORN_BAR_PASS(OsStringDisplay, Bytes)
VORN_BAR_PASS(OsStringDisplay, Blocks)
VORN_BAR_PASS(std::string, Bytes)
VORN_BAR_PASS(std::string, Blocks)
VORN_BAR_PASS(OsStringDisplay, Items)
VORN_BAR_PASS(std::string, Items)
#undef VORN_BAR_PASS

}  // namespace vorn
