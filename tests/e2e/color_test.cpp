// --color: names as ls colours them, the bar and the share in a few colours, on a terminal
// (or when asked) only; into pipes and files, and with NO_COLOR, the bytes of an uncoloured
// chart. Colour never changes a column's width, and error lines stay plain.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_vorn;
using test::TempTree;

// A tree with one entry of each kind ls colours apart.
class Colors : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.file("d/sub/notes.txt", 3000);
    t_.file("d/archive.tar", 2000);
    t_.file("d/LOUD.TXT", 1000);
    t_.file("d/run.sh", 500);
    ASSERT_EQ(::chmod(t_.path("d/run.sh").c_str(), 0755), 0);
    t_.symlink("sub", "d/link");
    t_.symlink("nowhere", "d/broken");
    ASSERT_EQ(::mkfifo(t_.path("d/pipe").c_str(), 0644), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = t_.path("d/sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  std::vector<std::string> chart(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--quantity=apparent-size", "--bytes-format=plain",
                                  "--min-ratio=0", "--total-width=70"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("d");
    return args;
  }
  // vorn on a new pseudo-terminal (script(1)), its lines as the terminal shows them.
  test::RunResult on_terminal(const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {}) const {
    std::string command = VORN_BINARY;
    for (const auto& a : args) command += " '" + a + "'";
    auto r =
        test::run_process({"/usr/bin/script", "-qec", command, "/dev/null"}, "", t_.root(), env);
    std::erase(r.out, '\r');
    return r;
  }
  TempTree t_;
};

// The text without its SGR sequences ("\x1b[" digits and semicolons "m").
std::string without_colours(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\x1b[") == 0) {
      const auto end = text.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool coloured(const std::string& text) {
  return text.find('\x1b') != std::string::npos;
}

TEST_F(Colors, OnATerminalByDefaultAndNowhereElseUnlessAsked) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not installed";
  const auto plain = run_vorn(chart(), "", t_.root());
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(coloured(plain.out));
  EXPECT_EQ(run_vorn(chart({"--color=never"}), "", t_.root()).out, plain.out);

  const auto shown = on_terminal(chart());
  EXPECT_EQ(shown.status, 0);
  // Debian's defaults, as ls colours a directory; the bar green; the root's share bold.
  EXPECT_NE(shown.out.find("\x1b[01;34msub\x1b[0m"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("│\x1b[32m█"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\x1b[1m100%\x1b[0m"), std::string::npos) << shown.out;
  // The widths are the uncoloured chart's.
  EXPECT_EQ(without_colours(shown.out), plain.out);

  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> env;
    bool terminal;
    bool colour;
  };
  const Case cases[] = {
      {{}, {"NO_COLOR=1"}, true, false},
      {{}, {"NO_COLOR="}, true, true},  // set to nothing: as if unset
      {{"--color=never"}, {}, true, false},
      {{"--color=always"}, {}, false, true},
      {{"--color=always"}, {"NO_COLOR=1"}, false, true},  // asked for, over NO_COLOR
      {{"--color=auto"}, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + ::testing::PrintToString(c.env));
    const auto r = c.terminal ? on_terminal(chart(c.options), c.env)
                              : run_vorn(chart(c.options), "", t_.root(), c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(coloured(r.out), c.colour);
    EXPECT_EQ(without_colours(r.out), plain.out);
  }
}

TEST_F(Colors, NamesAreColouredAsLsColoursThem) {
  const std::vector<std::string> ls_colors{
      "LS_COLORS=di=35:ln=36:or=31:ex=33:pi=34:so=32:fi=37:*.tar=30;41:*.txt=4:*.TXT=7"};
  const auto r = run_vorn(chart({"--color=always"}), "", t_.root(), ls_colors);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"\x1b[35msub\x1b[0m", "\x1b[36mlink\x1b[0m", "\x1b[31mbroken\x1b[0m",
                           "\x1b[33mrun.sh\x1b[0m", "\x1b[34mpipe\x1b[0m", "\x1b[32msock\x1b[0m",
                           "\x1b[30;41marchive.tar\x1b[0m", "\x1b[4mnotes.txt\x1b[0m",
                           "\x1b[7mLOUD.TXT\x1b[0m", "\x1b[35md\x1b[0m"}) {
    EXPECT_NE(r.out.find(name), std::string::npos) << ::testing::PrintToString(name) << r.out;
  }
  // Without LS_COLORS, Debian's defaults: a broken link on red, an archive red.
  const auto defaults = run_vorn(chart({"--color=always"}), "", t_.root());
  EXPECT_NE(defaults.out.find("\x1b[40;31;01mbroken\x1b[0m"), std::string::npos);
  EXPECT_NE(defaults.out.find("\x1b[01;31marchive.tar\x1b[0m"), std::string::npos);
  EXPECT_NE(defaults.out.find("\x1b[01;32mrun.sh\x1b[0m"), std::string::npos);
}

TEST_F(Colors, ErrorLinesAndDocumentsOfNoKindStayPlainWhereTheyShould) {
  auto args = chart({"--color=always"});
  args.push_back("missing");
  const auto r = run_vorn(args, "", t_.root());
  EXPECT_NE(r.err.find("[error]"), std::string::npos);
  EXPECT_FALSE(coloured(r.err)) << r.err;
  // A document knows only that a node with children is a directory.
  const auto document = run_vorn(chart({"--json-output"}), "", t_.root());
  const auto drawn =
      run_vorn({"--color=always", "--json-input", "--total-width=70"}, document.out, t_.root());
  EXPECT_NE(drawn.out.find("\x1b[01;34msub\x1b[0m"), std::string::npos) << drawn.out;
  EXPECT_NE(drawn.out.find("\x1b[01;31marchive.tar\x1b[0m"), std::string::npos);
  EXPECT_EQ(drawn.out.find("run.sh\x1b"), std::string::npos) << "no kind but a directory";
}

}  // namespace
}  // namespace vorn
