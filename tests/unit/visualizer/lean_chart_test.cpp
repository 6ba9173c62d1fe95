// The chart text is written in two walks over the tree; it must give exactly the lines of
// the three-pass renderer kept with the tests, in the direction's order, whatever the tree
// and settings.
#include "visualizer/lean_chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/chart_passes.hpp"
#include "unit/visualizer/chart_fixture.hpp"

namespace vorn::test {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 7) {}
  std::uint64_t next(std::uint64_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ % bound;
  }

 private:
  std::uint64_t state_;
};

// Deep, wide and long-named subtrees, control characters and wide characters in names.
Tree random_tree(Random& random, std::size_t depth) {
  static const char* const kNames[] = {
      "a",    "node_modules", "数据", "tab\there", "a rather long directory name that gets cut",
      "x.txt"};
  std::string name = kNames[random.next(6)] + std::to_string(random.next(1000));
  if (depth >= 9 || random.next(3) == 0) return leaf(name, random.next(5000));
  std::vector<Tree> children;
  for (std::uint64_t i = random.next(6); i > 0; --i)
    children.push_back(random_tree(random, depth + 1));
  return node(name, random.next(100), std::move(children));
}

std::string joined(std::vector<std::string> lines, Direction direction) {
  if (direction == Direction::BottomUp) std::reverse(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST(LeanChart, GivesThePassesLinesForEveryLayout) {
  const std::vector<ColumnWidthDistribution> widths = {
      total(150), total(80),          total(40),         total(20),        total(12),
      total(3),   components(30, 20), components(12, 5), components(7, 0), components(200, 1)};
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    Random random(seed);
    const Tree tree = random_tree(random, 0);
    for (const auto& width : widths) {
      for (const auto direction : {Direction::TopDown, Direction::BottomUp}) {
        for (const auto alignment : {BarAlignment::Left, BarAlignment::Right}) {
          for (const bool escape : {false, true}) {
            auto visualizer = chart(tree, width, direction, alignment,
                                    seed % 2 ? BytesFormat::MetricUnits : BytesFormat::PlainNumber);
            visualizer.escape_control_characters = escape;
            ASSERT_EQ(lean_chart_text(visualizer), joined(chart_rows(visualizer), direction))
                << "seed " << seed;
          }
        }
      }
    }
  }
}

TEST(LeanChart, SingleNodeAndChainMatchThePasses) {
  const Tree deep = chain(40);
  const Tree single = leaf("only", 0);
  for (const Tree* tree : {&deep, &single}) {
    for (const auto direction : {Direction::TopDown, Direction::BottomUp}) {
      const auto visualizer = chart(*tree, total(60), direction);
      EXPECT_EQ(lean_chart_text(visualizer), joined(chart_rows(visualizer), direction));
    }
  }
}

// Many megabytes of chart: the pieces are whole lines and join into text(); a sink that
// refuses stops the writing at once.
TEST(LeanChart, StreamedPiecesJoinIntoTheTextAndStopOnRefusal) {
  std::vector<Tree> dirs;
  for (int d = 0; d < 200; ++d) {
    std::vector<Tree> files;
    for (int f = 0; f < 100; ++f) files.push_back(leaf("file " + std::to_string(f), 10 + f));
    dirs.push_back(node("dir " + std::to_string(d), 1, std::move(files)));
  }
  const Tree tree = node("root", 0, std::move(dirs));
  for (const auto direction : {Direction::TopDown, Direction::BottomUp}) {
    const auto visualizer = chart(tree, total(150), direction);
    const auto text = visualizer.text();
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    std::string joined_pieces;
    std::size_t pieces = 0;
    EXPECT_TRUE(visualizer.write_text([&](std::string_view piece) {
      EXPECT_EQ(piece.back(), '\n');
      joined_pieces += piece;
      ++pieces;
      return true;
    }));
    EXPECT_EQ(joined_pieces, text);
    EXPECT_GT(pieces, std::size_t{2});
    pieces = 0;
    EXPECT_FALSE(visualizer.write_text([&](std::string_view) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2u);
  }
}

}  // namespace
}  // namespace vorn::test
