/*
 * Checks where the output width comes from: a terminal on a standard stream, or the width options
 * in Args. terminal_width takes its size query as a function, so `fake` can answer from a map and
 * record which descriptors were asked; terminal_size is tried on a real pseudo-terminal and on a
 * pipe.
 */
#include "args/column_width.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "args.hpp"

namespace vorn {
namespace {

using Query = std::function<std::optional<TerminalSize>(int)>;

// A descriptor missing from the map answers like one that is no terminal. `asked` must outlive the
// returned function.
Query fake(std::map<int, TerminalSize> sizes, std::vector<int>* asked = nullptr) {
  return [sizes = std::move(sizes), asked](int fd) -> std::optional<TerminalSize> {
    if (asked != nullptr) asked->push_back(fd);
    auto it = sizes.find(fd);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
  };
}

TEST(TerminalWidth, AsksStdoutThenStderrThenStdin) {
  std::vector<int> asked;
  // Nobody answers, so all three streams are asked and the default remains.
  EXPECT_EQ(terminal_width(fake({}, &asked)), kDefaultTotalWidth);
  EXPECT_EQ(asked, (std::vector<int>{STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}));

  // Keys 1, 2 and 0 are stdout, stderr and stdin, and sizes are {rows, columns}. Each line takes
  // away the stream that won before.
  EXPECT_EQ(terminal_width(fake({{1, {24, 80}}, {2, {30, 100}}, {0, {40, 120}}})), 80u);
  EXPECT_EQ(terminal_width(fake({{2, {30, 100}}, {0, {40, 120}}})), 100u);
  EXPECT_EQ(terminal_width(fake({{0, {40, 120}}})), 120u);
}

TEST(TerminalWidth, SkipsTerminalsWithoutRowsOrColumns) {
  EXPECT_EQ(terminal_width(fake({{1, {0, 80}}, {2, {30, 0}}, {0, {40, 120}}})), 120u);
  EXPECT_EQ(terminal_width(fake({{1, {0, 0}}})), kDefaultTotalWidth);
}

TEST(TerminalSize, ReadsTheSizeOfAPseudoTerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // O_NOCTTY keeps this from becoming the controlling terminal of the test.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  winsize ws{};
  ws.ws_row = 33;
  ws.ws_col = 97;
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
  auto size = terminal_size(slave);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->rows, 33u);
  EXPECT_EQ(size->columns, 97u);
  ::close(slave);
  ::close(master);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe has no window size, so there is no answer.
  EXPECT_FALSE(terminal_size(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ColumnWidthDistribution, WidthOptionsWinOverTheTerminal) {
  Args args;
  args.total_width = 80;
  EXPECT_EQ(args.column_width_distribution(),
            ColumnWidthDistribution{ColumnWidthDistribution::Total{80}});
  // Cleared so that column_width alone decides.
  args.total_width.reset();
  args.column_width = std::vector<std::size_t>{30, 10};
  EXPECT_EQ(args.column_width_distribution(),
            (ColumnWidthDistribution{ColumnWidthDistribution::Components{30, 10}}));
}

}  // namespace
}  // namespace vorn
