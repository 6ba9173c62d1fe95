// The config file: default options under the command line. Where it is looked for, which of
// the file and the command line wins, what a bad line says, and what --print-config and the
// help tell of it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_vorn;
using test::TempTree;

// Runs the built program against small config files and judges it only by exit status, standard
// output and standard error. The fixture holds a fresh tree, a writer that returns the environment
// entry pointing at the file, and a runner that charts that tree. Merging is checked by comparing
// two runs, one with a file and one with the equivalent command line, while errors and reports are
// compared with literal text.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes differ so that each exclusion leaves a different sum: 410 without a, 610 without
    // b, 1000 without c.
    t_.file("d/a", 600);
    t_.file("d/b", 400);
    t_.file("d/c", 10);
  }
  // Writes `text` as the file VORN_CONFIG names; returns that environment entry.
  std::string config(const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts. Opening truncates, so each case replaces the file of the one before.
    std::ofstream(t_.path("config")) << text;
    return "VORN_CONFIG=" + t_.path("config");
  }
  test::RunResult run(std::vector<std::string> args, const std::vector<std::string>& env) const {
    // The fixed option goes first and the path last, so a case's options always stand between
    // them.
    args.insert(args.begin(), "--quantity=apparent-size");
    args.push_back("d");
    return run_vorn(args, "", t_.root(), env);
  }
  TempTree t_;
};

TEST_F(ConfigFile, TheCommandLineWinsFlagsAndRepeatedOptionsAddUp) {
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    std::vector<std::string> command_line;
    std::vector<std::string> same_as;  // the command line alone that gives the same chart
  };
  // In "both", the width 50 beats the file's 40, --top-down given twice is accepted, and the
  // excludes of both sides apply. In the --column-width case the file's --total-width gives way
  // while its --no-sort still counts.
  const Case cases[] = {
      {"file only",
       "--bytes-format=plain\n-w 40\n--top-down\n",
       {},
       {"--bytes-format=plain", "-w", "40", "--top-down"}},
      {"command line only", "", {"-w", "40"}, {"-w", "40"}},
      {"both",
       "# defaults\n  -w 40\n\n--top-down\n--exclude=a\n--bytes-format plain\n",
       {"-w", "50", "--exclude=b", "--top-down"},
       {"-w", "50", "--top-down", "--exclude=a", "--exclude=b", "--bytes-format=plain"}},
      {"a default the command line cannot take",
       "--total-width=40\n--no-sort\n",
       {"--column-width", "20", "5"},
       {"--column-width", "20", "5", "--no-sort"}},
      {"--no-config", "--top-down\n-w 40\n", {"--no-config", "-w", "60"}, {"-w", "60"}},
      {"quoted words",
       "--exclude 'a'\n--exclude=\"c\"  # two patterns\n",
       {"-w", "60"},
       {"-w", "60", "--exclude=a", "--exclude=c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> env =
        c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{config(c.file)};
    auto expected = c.same_as;
    // The reference run must take nothing from a config file, or both sides could share the same
    // wrong default.
    expected.insert(expected.begin(), "--no-config");
    const auto want = run(expected, {});
    ASSERT_EQ(want.status, 0) << want.err;
    // The reference names no thread count, so both counts must give its exact bytes.
    for (const char* threads : {"--threads=1", "--threads=8"}) {
      auto args = c.command_line;
      args.insert(args.begin(), threads);
      const auto got = run(args, env);
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.err, want.err);
      EXPECT_EQ(got.out, want.out);
    }
  }
}

TEST_F(ConfigFile, ABadLineNamesTheFileAndTheLine) {
  struct Case {
    std::string file;
    std::string error;  // after "error: FILE:"
  };
  const Case cases[] = {
      {"--top-down\n\n# a comment\n--frobnicate\n",
       "4: The following argument was not expected: --frobnicate\n"},
      {"--apparent-size\n",
       "1: The following argument was not expected: --apparent-size\n"
       "  tip: for apparent sizes, use --quantity=apparent-size\n"},
      {"-w 40\n--width=50\n", "2: --total-width is given on line 1 already\n"},
      {"--top-down --no-sort\n", "1: one option per line\n"},
      {"d\n", "1: a path is not a default: one option per line\n"},
      {"--max-depth=0\n",
       "1: --max-depth: invalid value '0': Value is neither \"inf\" nor a positive integer: "
       "number would be zero for non-zero type\n"},
      {"--exclude 'open\n", "1: unclosed '\n"},
      {"--help\n", "1: help and version are not defaults\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = run({}, {config(c.file)});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The whole text is compared. Each error ends in a line feed and the usage text starts with
    // another, which makes the blank line between them.
    EXPECT_EQ(r.err, "error: " + t_.path("config") + ":" + c.error +
                         "\nUsage: vorn [OPTIONS] [FILES]...\n\nFor more information, try "
                         "'--help'.\n");
  }
  // A missing file named by VORN_CONFIG is an error, whereas one missing under XDG_CONFIG_HOME is
  // merely reported by --print-config with status 0.
  const auto missing = run({}, {"VORN_CONFIG=" + t_.path("missing")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("error: cannot read the config file '" + t_.path("missing") +
                                      "': No such file or directory\n"))
      << missing.err;
}

TEST_F(ConfigFile, IsLookedForUnderXdgThenHomeAndNamedByPrintConfigAndTheHelp) {
  t_.dir("xdg/vorn");
  t_.dir("home/.config/vorn");
  // The two files differ in content, so the report shows which one was really read.
  std::ofstream(t_.path("xdg/vorn/config")) << "--top-down\n";
  std::ofstream(t_.path("home/.config/vorn/config")) << "-w 40\n";
  const std::string xdg = "XDG_CONFIG_HOME=" + t_.path("xdg");
  const std::string home = "HOME=" + t_.path("home");
  struct Case {
    std::vector<std::string> env;
    std::string report;
  };
  // An XDG_CONFIG_HOME that is absolute but lacks the file does not fall back to HOME, and
  // VORN_CONFIG goes before both.
  const Case cases[] = {
      {{xdg, home}, "Defaults are read from " + t_.path("xdg/vorn/config") + "\n--top-down\n"},
      // A relative XDG_CONFIG_HOME is not one: HOME's is read.
      {{"XDG_CONFIG_HOME=xdg", home},
       "Defaults are read from " + t_.path("home/.config/vorn/config") + "\n-w 40\n"},
      {{"XDG_CONFIG_HOME=", home},
       "Defaults are read from " + t_.path("home/.config/vorn/config") + "\n-w 40\n"},
      {{"XDG_CONFIG_HOME=" + t_.path("none"), home},
       "No config file is read: " + t_.path("none/vorn/config") + " does not exist\n"},
      {{config("--no-sort\n"), xdg},
       "Defaults are read from " + t_.path("config") + "\n--no-sort\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    // Called directly because the fixture's runner would add a quantity and a path.
    const auto r = run_vorn({"--print-config"}, "", t_.root(), c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.report);
  }
  // The file under XDG_CONFIG_HOME exists here, so only --no-config can account for it being
  // skipped.
  const auto skipped = run_vorn({"--print-config", "--no-config"}, "", t_.root(), {xdg});
  EXPECT_EQ(skipped.out, "No config file is read: --no-config\n");
  const auto help = run_vorn({"--help"}, "", t_.root(), {xdg});
  EXPECT_TRUE(help.out.ends_with("\nDefaults are read from " + t_.path("xdg/vorn/config") +
                                 " (see --print-config)\n"))
      << help.out;
  // Without a file the help is as it always was.
  EXPECT_EQ(run_vorn({"--help"}, "", t_.root()).out.find("Defaults are read"), std::string::npos);
}

}  // namespace
}  // namespace vorn
