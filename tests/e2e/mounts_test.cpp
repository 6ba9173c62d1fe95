// Bind mounts that show one directory twice: inside itself (a loop), as two arguments, and
// beside itself inside one tree. Each run gets a private mount namespace of its own
// (hostile/mount_namespace.hpp); GNU du, run on the same mounts, gives the expected totals.
// The cases print their rows for the table of tests/hostile/run.sh.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "hostile/fixtures.hpp"
#include "hostile/mount_namespace.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::BindMount;
using test::run_with_mounts;

std::string without_status_erasing(std::string err) {
  std::erase(err, '\r');
  return err;
}

test::RunResult vorn_with(const std::vector<BindMount>& mounts, std::vector<std::string> args) {
  args.insert(args.begin(), VORN_BINARY);
  return run_with_mounts(mounts, args);
}

// The number du prints last: the total with -c, the only one with -s and one path.
std::optional<std::uint64_t> du_with(const std::vector<BindMount>& mounts,
                                     std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/du");
  const auto r = run_with_mounts(mounts, args);
  const auto lines = test::lines_of(r.out);
  if (r.status != 0 || lines.empty()) return std::nullopt;
  std::uint64_t total = 0;
  const std::string& last = lines.back();
  const auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), total);
  if (ec != std::errc{} || end == last.data()) return std::nullopt;
  return total;
}

std::string text_of(std::optional<std::uint64_t> total) {
  return total ? std::to_string(*total) : std::string("no total");
}

const boost::json::object& child_named(const boost::json::object& node, const std::string& name) {
  for (const auto& child : node.at("children").as_array()) {
    if (child.at("name").as_string() == name) return child.as_object();
  }
  ADD_FAILURE() << "no child " << name;
  return node;
}

// One scan of a loop layout: the argument, the directory that is one of its ancestors, and
// that ancestor, all relative to the tree.
struct LoopScan {
  std::string argument;
  std::string repeat;
  std::string ancestor;
};

struct LoopLayout {
  std::string what;
  std::string dir;   // made empty
  std::string file;  // 64 KiB, counted twice when the loop is entered
  BindMount mount;   // relative to the tree
  std::vector<LoopScan> scans;
};

TEST(HostileMounts, ADirectoryInsideItselfIsNotEnteredAndTotalsAreDus) {
  VORN_REQUIRE_BIND_MOUNTS();
  const std::vector<LoopLayout> layouts = {
      {"root/a bound on root/a/b",
       "root/a/b",
       "root/a/f",
       {"root/a", "root/a/b"},
       {{"root", "root/a/b", "root/a"}, {"root/a", "root/a/b", "root/a"}}},
      // Scanning root2/a/b, the repeat lies below the mount root, not at it.
      {"root2/a bound on root2/a/b/c",
       "root2/a/b/c",
       "root2/a/b/f",
       {"root2/a", "root2/a/b/c"},
       {{"root2", "root2/a/b/c", "root2/a"},
        {"root2/a", "root2/a/b/c", "root2/a"},
        {"root2/a/b", "root2/a/b/c/b", "root2/a/b"}}},
  };
  const std::vector<std::vector<std::string>> modes = {
      {},
      {"--one-file-system"},  // a bind mount keeps the device number
      {"--deduplicate-hardlinks"},
      {"--max-depth=1"},  // the loop lies below the depth limit: measured, not drawn
      {"--json-output", "--max-depth=inf", "--min-ratio=0"}};
  for (const auto& layout : layouts) {
    test::TempTree t;
    t.dir(layout.dir);
    t.file(layout.file, 64 * 1024);
    const std::vector<BindMount> mounts = {
        {t.path(layout.mount.source), t.path(layout.mount.target)}};
    for (const auto& scan : layout.scans) {
      SCOPED_TRACE(layout.what + ", scanning " + scan.argument);
      const std::string argument = t.path(scan.argument);
      const auto du = du_with(mounts, {"-s", "-l", "-B512", argument});
      ASSERT_TRUE(du);
      const std::string line = "[error] enter_dir \"" + t.path(scan.repeat) +
                               "\": directory cycle, the same directory as \"" +
                               t.path(scan.ancestor) + "\"\n";
      for (const auto& mode : modes) {
        SCOPED_TRACE(::testing::PrintToString(mode));
        const bool json = !mode.empty() && mode.front() == "--json-output";
        std::vector<std::string> outs;
        for (const char* threads : {"--threads=1", "--threads=8"}) {
          std::vector<std::string> args{threads, "--quantity=block-count"};
          args.insert(args.end(), mode.begin(), mode.end());
          args.push_back(argument);
          const auto r = vorn_with(mounts, args);
          EXPECT_EQ(r.status, 0);
          EXPECT_EQ(without_status_erasing(r.err), line);
          EXPECT_EQ(json ? test::json_total(r.out) : test::chart_total(r.out), du);
          outs.push_back(r.out);
        }
        EXPECT_EQ(outs[0], outs[1]);
      }
      // Given as two arguments, the repeat and its ancestor are one directory: the later
      // goes, though its path holds the earlier one's.
      const auto pair = vorn_with(mounts, {"-H", "--quantity=block-count", "--min-ratio=0",
                                           t.path(scan.repeat), t.path(scan.ancestor)});
      const auto alone =
          vorn_with(mounts, {"-H", "--quantity=block-count", "--min-ratio=0", t.path(scan.repeat)});
      EXPECT_EQ(pair.status, 0);
      EXPECT_EQ(pair.out, alone.out);
      EXPECT_EQ(pair.err, alone.err);

      const auto plain = vorn_with(mounts, {"--quantity=block-count", argument});
      const auto silent =
          vorn_with(mounts, {"--silent-errors", "--quantity=block-count", argument});
      EXPECT_EQ(silent.status, 0);
      EXPECT_EQ(without_status_erasing(silent.err), "");
      EXPECT_EQ(silent.out, plain.out);
      test::comparison_row(
          "bind-mount loop, " + layout.what + ": vorn " + scan.argument,
          "status " + std::to_string(plain.status) + ", " + text_of(test::chart_total(plain.out)) +
              ", " + std::to_string(test::lines_of(without_status_erasing(plain.err)).size()) +
              " error line",
          "status 0, " + text_of(du));
    }
  }
}

TEST(HostileMounts, TwoMountsOfOneDirectoryAreOneArgumentUnderDeduplication) {
  VORN_REQUIRE_BIND_MOUNTS();
  test::TempTree t;
  t.file("d/x/f", 8192);
  t.hardlink("d/x/f", "d/x/g");
  t.file("d/h", 4096);
  t.dir("m0");
  t.dir("m1");
  const std::vector<BindMount> mounts = {{t.path("d"), t.path("m0")}, {t.path("d"), t.path("m1")}};
  const std::string m0 = t.path("m0");
  const std::string m1 = t.path("m1");

  // The later argument goes, as with two forms of one path: the chart is m0's alone.
  const auto both = vorn_with(mounts, {"-H", "--quantity=block-count", "--min-ratio=0", m0, m1});
  const auto first = vorn_with(mounts, {"-H", "--quantity=block-count", "--min-ratio=0", m0});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(without_status_erasing(both.err), "");
  EXPECT_EQ(both.out, first.out);

  // du measures the second argument as already seen.
  const auto du = du_with(mounts, {"-s", "-c", "-B512", m0, m1});
  ASSERT_TRUE(du);
  const auto json = vorn_with(mounts, {"-H", "--quantity=block-count", "--json-output", m0, m1});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(test::json_total(json.out), du);
  const auto back = test::run_vorn({"--json-input"}, json.out);
  EXPECT_EQ(back.status, 0) << back.err;
  test::comparison_row(
      "two bind mounts of one directory: vorn -H m0 m1",
      "status " + std::to_string(json.status) + ", " + text_of(test::json_total(json.out)),
      "status 0, " + text_of(du) + " (du -s -c m0 m1)");

  // Counting every link keeps both, as du -l does.
  const auto all = vorn_with(mounts, {"--quantity=block-count", "--json-output", m0, m1});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(test::json_total(all.out), du_with(mounts, {"-s", "-l", "-c", "-B512", m0, m1}));
}

TEST(HostileMounts, AFileMetThroughMorePathsThanLinksCountsOnceWithAWarning) {
  VORN_REQUIRE_BIND_MOUNTS();
  // r/y shows r/x again: f and g, two links of one file, are met through four paths.
  test::TempTree t;
  t.file("r/x/f", 8192);
  t.hardlink("r/x/f", "r/x/g");
  t.file("r/x/h", 4096);
  t.dir("r/y");
  const std::vector<BindMount> mounts = {{t.path("r/x"), t.path("r/y")}};
  const std::string r = t.path("r");
  const std::string warning = "warning: \"" + t.path("r/x/f") +
                              "\" has 2 links but was met through 4 paths (a bind mount, a "
                              "repeated argument or a change during the scan); it counts once, "
                              "as a file of 4 links\n";

  const auto chart = vorn_with(mounts, {"-H", "--quantity=block-count", r});
  EXPECT_EQ(chart.status, 0);
  EXPECT_EQ(without_status_erasing(chart.err), warning);
  const std::string summary =
      "Hardlinks detected! No files have links outside this tree\n"
      "* Number of shared inodes: 1\n"
      "* Total number of links: 4\n"
      "* Total shared size: 16\n";
  EXPECT_TRUE(chart.out.ends_with(summary)) << chart.out;

  const auto silent = vorn_with(mounts, {"-H", "--silent-errors", "--quantity=block-count", r});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(without_status_erasing(silent.err), "");
  EXPECT_EQ(silent.out, chart.out);

  // Every node counts the file once, as du (which counts each inode once) does.
  const auto json = vorn_with(mounts, {"-H", "--quantity=block-count", "--json-output",
                                       "--min-ratio=0", "--max-depth=inf", r});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto du = du_with(mounts, {"-s", "-B512", r});
  EXPECT_EQ(test::json_total(json.out), du);
  const auto doc = boost::json::parse(json.out);
  const auto& tree = doc.at("tree").as_object();
  for (const char* dir : {"x", "y"}) {
    EXPECT_EQ(child_named(tree, dir).at("size").to_number<std::uint64_t>(),
              du_with(mounts, {"-s", "-B512", t.path(std::string("r/") + dir)}))
        << dir;
  }
  EXPECT_EQ(doc.at("shared").at("details").at(0).at("links").to_number<std::uint64_t>(), 4u);

  // The document reads back, with its summary and with the summary computed again (a chart
  // drawn from a document ends with an empty line).
  const auto back = test::run_vorn({"--json-input"}, json.out);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(back.out.ends_with(summary + "\n")) << back.out;
  const auto details_only = vorn_with(
      mounts, {"-H", "--quantity=block-count", "--json-output", "--omit-json-shared-summary", r});
  const auto recomputed = test::run_vorn({"--json-input"}, details_only.out);
  EXPECT_EQ(recomputed.status, 0) << recomputed.err;
  EXPECT_TRUE(recomputed.out.ends_with(summary + "\n")) << recomputed.out;
  test::comparison_row(
      "bind mount of a sibling (2 links met through 4 paths): vorn -H r",
      "status " + std::to_string(json.status) + ", " + text_of(test::json_total(json.out)) + ", " +
          std::to_string(test::lines_of(without_status_erasing(chart.err)).size()) +
          " warning line",
      "status 0, " + text_of(du) + " (du -s)");
}

}  // namespace
}  // namespace vorn
