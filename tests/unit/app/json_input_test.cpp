/*
 * Checks what a JSON document turns into: a chart, a hardlink summary after it, or an error with
 * its exit status. The expected chart comes from running Visualizer on the same tree, so no drawn
 * bars are written out here. The first tests pass a ready tree and shared data to visualize, while
 * the last sends raw text through run_json_input with standard input and output replaced by
 * temporary files.
 */
#include "app/json_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "hardlink/summary_display.hpp"
#include "support/json_chart.hpp"
#include "visualizer.hpp"

namespace vorn {
namespace {

using R = Reflection<std::string, Bytes>;
const ColumnWidthDistribution kWidth{ColumnWidthDistribution::Total{80}};
// The other fields keep their defaults. The expected charts spell out BottomUp and Left, so they
// match only while the defaults draw the same.
const ChartOutput kPlainChart{.column_width_distribution = kWidth,
                              .bytes_format = BytesFormat::PlainNumber};

R small_tree() {
  // A size includes the children: 30 covers 10 and 20.
  return R{"root", Bytes{30}, {R{"a", Bytes{10}, {}}, R{"b", Bytes{20}, {}}}};
}

std::string chart_of(R tree) {
  auto data_tree = par_try_into_tree(std::move(tree));
  // Dereferenced without a check, so the tree passed in must be a valid one.
  return Visualizer<std::string, Bytes>{kWidth, *data_tree, Direction::BottomUp, BarAlignment::Left,
                                        BytesFormat::PlainNumber}
      .text();
}

Expected<std::string, RuntimeError> visualize(JsonShared<Bytes> shared, R tree = small_tree()) {
  return test::visualize_json_tree(JsonTree<Bytes>{std::move(tree), std::move(shared)},
                                   kPlainChart);
}

using Entry = ReflectionEntry<Bytes>;

TEST(VisualizeJsonTree, SummaryChoiceAndItsLineFeed) {
  const auto chart = chart_of(small_tree());
  EXPECT_EQ(visualize({}).value(), chart);

  // These numbers differ on purpose from what `details` would give (see `computed` below), so the
  // check shows that a stored summary wins over a computed one.
  const Summary<Bytes> stored{1, 1, 2, 2, 2, Bytes{4096}, Bytes{4096}};
  std::vector<Entry> details{Entry{1, 1, Bytes{4096}, 2, {"/a"}}};
  EXPECT_EQ(visualize({details, stored}).value(),
            chart + summary_display(stored, BytesFormat::PlainNumber) + "\n");
  // Details alone: computed, one path of two links, so not exclusive.
  const Summary<Bytes> computed{1, 0, 2, 1, 0, Bytes{4096}, Bytes{0}};
  EXPECT_EQ(visualize({details, std::nullopt}).value(),
            chart + summary_display(computed, BytesFormat::PlainNumber) + "\n");
  // An empty list still gives a (zero) summary, and a zero summary is shown as stored.
  EXPECT_EQ(visualize({std::vector<Entry>{}, std::nullopt}).value(),
            chart + "There are no hardlinks.\n\n");
  EXPECT_EQ(visualize({std::nullopt, Summary<Bytes>{}}).value(),
            chart + "There are no hardlinks.\n\n");
}

TEST(VisualizeJsonTree, BrokenTreeAndImpossibleRecordEndTheRun) {
  auto bad = visualize({}, R{"r", Bytes{1}, {R{"big", Bytes{2}, {}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(
      to_string(bad.error()),
      R"(InvalidInputReflection: ExcessiveChildren: "r" (Bytes(1)) is less than a child named "big" (Bytes(2)))");
  EXPECT_EQ(exit_status(bad.error()), 5);

  auto impossible =
      visualize({std::vector<Entry>{Entry{1, 1, Bytes{1}, 1, {"/a", "/b"}}}, std::nullopt});
  ASSERT_FALSE(impossible);
  EXPECT_EQ(to_string(impossible.error()),
            "Impossible! Total of nlink (1) is less than detected paths (2). Something must have "
            "gone wrong!");
}

// Runs run_json_input with `input` on standard input; returns the result and standard output.
std::pair<Expected<void, RuntimeError>, std::string> run_with_stdin(std::string_view input) {
  FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  // The bytes must leave the stdio buffer, because the reader works on the descriptor. The
  // duplicate made by dup2 shares the file offset, so the rewind that follows makes reading start
  // at the first byte.
  std::fflush(in);
  ::lseek(fileno(in), 0, SEEK_SET);
  FILE* out = std::tmpfile();
  // dup2 closes what it replaces, so the real streams are kept as duplicates to be put back.
  const int saved_in = ::dup(STDIN_FILENO);
  const int saved_out = ::dup(STDOUT_FILENO);
  ::dup2(fileno(in), STDIN_FILENO);
  ::dup2(fileno(out), STDOUT_FILENO);
  // No assertion stands between the swap and the restore, since its message would end up in the
  // captured output.
  auto result = run_json_input(kPlainChart);
  ::dup2(saved_in, STDIN_FILENO);
  ::dup2(saved_out, STDOUT_FILENO);
  ::close(saved_in);
  ::close(saved_out);
  std::string text;
  ::lseek(fileno(out), 0, SEEK_SET);
  char buf[4096];
  // The offset stood at the end of what was written, hence the rewind before this loop; it stops
  // at end of file or on an error.
  for (ssize_t n; (n = ::read(fileno(out), buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  std::fclose(in);
  std::fclose(out);
  return {std::move(result), std::move(text)};
}

TEST(RunJsonInput, DrawsTheDocumentOrReportsWhyNot) {
  auto [ok, chart] = run_with_stdin(
      R"({"schema-version":"2026-04-02","vorn":null,"unit":"blocks","tree":{"name":"root","size":3,"children":[]}})"
      "\n");
  ASSERT_TRUE(ok);
  // The unit "blocks" selects Blocks as the size type, drawn with PlainFormat; the bytes format in
  // kPlainChart plays no part.
  auto tree = par_try_into_tree(Reflection<std::string, Blocks>{"root", Blocks{3}, {}});
  EXPECT_EQ(chart, (Visualizer<std::string, Blocks>{kWidth, *tree, Direction::BottomUp,
                                                    BarAlignment::Left, PlainFormat{}}
                        .text()));

  auto [empty, nothing] = run_with_stdin("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(to_string(empty.error()),
            "DeserializationFailure: EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(exit_status(empty.error()), 3);
  EXPECT_EQ(nothing, "");

  auto [broken, none] = run_with_stdin(
      R"({"schema-version":"2026-04-02","unit":"bytes","tree":["r",0,[["a",1,[]]]]})");
  ASSERT_FALSE(broken);
  // The root has size 0 and its child 1, so the status is that of a broken tree (5), not that of
  // unreadable JSON (3), and nothing has been printed.
  EXPECT_EQ(exit_status(broken.error()), 5);
  EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace vorn
