// Bar column.
//
// A row's bar shows its own share in full blocks, then what its ancestors at depths 3, 2
// and 1 add beyond it in ever lighter shades, and blanks for the rest. The counts are
// differences of rounded shares; a sound tree never has a node larger than its parent, so
// they cannot go below zero, and the shares are clamped into each other so that a tree that
// breaks the rule still gets a bar of the right width instead of a wrapped count.
#include "visualizer/proportion_bar.hpp"

#include <algorithm>

#include "visualizer/share.hpp"

namespace vorn {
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

template ProportionBar proportion_bar(Bytes, std::size_t, const std::array<Bytes, 3>&, Bytes,
                                      std::size_t);
template ProportionBar proportion_bar(Blocks, std::size_t, const std::array<Blocks, 3>&, Blocks,
                                      std::size_t);
template ProportionBar proportion_bar(Items, std::size_t, const std::array<Items, 3>&, Items,
                                      std::size_t);

}  // namespace vorn
