// The chart text is written in pieces by parallel workers; it must give exactly the lines of
// the three-pass renderer kept with the tests, in the direction's order, whatever the tree
// and settings.
#include "visualizer/lean_chart.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/chart_passes.hpp"
#include "support/random.hpp"
#include "unit/visualizer/chart_fixture.hpp"

namespace vorn::test {
namespace {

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

// Thousands of rows (many pieces of the parallel writer): wide directories, chains, and a few
// levels deep enough that some names do not fit the narrower layouts.
Tree large_tree(Random& random, std::size_t depth, std::size_t& budget) {
  static const char* const kNames[] = {"a", "数据", "tab\there", "a long directory name to cut"};
  std::string name = kNames[random.next(4)] + std::to_string(random.next(100));
  const auto shape = random.next(10);
  if (budget == 0 || depth >= 30 || shape < 3) return leaf(name, random.next(5000));
  const std::uint64_t count = shape < 5 ? 1 : shape < 8 ? random.next(6) : random.next(200);
  std::vector<Tree> children;
  for (std::uint64_t i = 0; i < count && budget > 0; ++i) {
    --budget;
    children.push_back(large_tree(random, depth + 1, budget));
  }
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

// The pieces made by many workers join into the lines of the passes, and into the text one
// worker makes alone.
TEST(LeanChart, LargeTreesGiveThePassesLinesWithManyWorkersAndWithOne) {
  std::vector<Tree> trees;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    Random random(seed);
    std::size_t budget = 20000;
    std::vector<Tree> tops;
    while (budget > 0) {
      --budget;
      tops.push_back(large_tree(random, 1, budget));
    }
    trees.push_back(node("root", 1, std::move(tops)));
  }
  // Two subtrees too large for one piece, then a name that only fits the wider layouts: the
  // second is the last one shown in the narrow ones.
  std::vector<Tree> tops;
  for (const char* name : {"a1", "a2"}) {
    std::vector<Tree> files;
    for (int i = 0; i < 3000; ++i) files.push_back(leaf("x", 1 + i % 7));
    tops.push_back(node(name, 1, std::move(files)));
  }
  tops.push_back(leaf("a long directory name to cut", 1));
  trees.push_back(node("r", 1, std::move(tops)));

  tbb::task_arena one(1);
  for (std::uint64_t seed = 1; seed <= trees.size(); ++seed) {
    const Tree& tree = trees[seed - 1];
    for (const auto& width : {total(150), total(30), components(40, 7), components(8, 4)}) {
      for (const auto direction : {Direction::TopDown, Direction::BottomUp}) {
        auto visualizer = chart(tree, width, direction, BarAlignment::Left,
                                seed % 2 ? BytesFormat::MetricUnits : BytesFormat::PlainNumber);
        visualizer.escape_control_characters = seed > 2;
        const std::string text = lean_chart_text(visualizer);
        std::string alone;
        one.execute([&] { alone = lean_chart_text(visualizer); });
        ASSERT_EQ(alone, text) << "seed " << seed;
        ASSERT_EQ(text, joined(chart_rows(visualizer), direction)) << "seed " << seed;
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
