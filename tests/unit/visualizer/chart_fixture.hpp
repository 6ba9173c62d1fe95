#pragma once
// Small trees and visualizers for the chart tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "support/tree_chain.hpp"
#include "util/size.hpp"
#include "visualizer.hpp"

namespace vorn::test {

using Tree = DataTree<std::string, Bytes>;

inline Tree leaf(std::string name, std::uint64_t size) {
  return Tree::file(std::move(name), Bytes{size});
}

inline Tree node(std::string name, std::uint64_t own, std::vector<Tree> children) {
  return Tree::dir(std::move(name), Bytes{own}, std::move(children));
}

// "r" (1000) with "a" (600) and "b" (400).
inline Tree small_tree() {
  return node("r", 0, {leaf("a", 600), leaf("b", 400)});
}

inline ColumnWidthDistribution total(std::size_t width) {
  return {ColumnWidthDistribution::Total{width}};
}

inline ColumnWidthDistribution components(std::size_t tree, std::size_t bar) {
  return {ColumnWidthDistribution::Components{tree, bar}};
}

inline Visualizer<std::string, Bytes> chart(const Tree& tree, ColumnWidthDistribution widths,
                                            Direction direction = Direction::TopDown,
                                            BarAlignment alignment = BarAlignment::Left,
                                            BytesFormat format = BytesFormat::MetricUnits) {
  return {widths, tree, direction, alignment, format};
}

// The lines of the chart's text, without their line feeds, in the order text() writes them.
template <class Name, Size S>
std::vector<std::string> text_lines(const Visualizer<Name, S>& visualizer) {
  const std::string text = visualizer.text();
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A repeated piece of text.
inline std::string times(std::size_t n, const std::string& piece) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A chain of `depth` + 1 directories named "d", each of own size 1.
inline Tree chain(std::size_t depth) {
  return chain_above(leaf("d", 1), depth, "d", Bytes{1});
}

}  // namespace vorn::test
