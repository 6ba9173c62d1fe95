// The benchmark's FUSE file system: what it serves is the source as lstat and getdents see
// it, nothing can change the source through it, every stat reaches the daemon, and one
// process, however many threads it runs, gets at most its K requests at a time, another
// process (even one with a recycled pid) getting K of its own. Each test mounts its own
// copy; where FUSE cannot be mounted the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/latency_fs_mount.hpp"
#include "e2e/run_vorn.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::FsClient;
using test::FsReport;
using test::LatencyFsMount;
using test::run_process;
using test::run_vorn;

std::vector<FsClient> clients_named(const FsReport& report, const std::string& name) {
  std::vector<FsClient> found;
  for (const auto& c : report.clients) {
    if (c.name == name) found.push_back(c);
  }
  return found;
}

// The lines of a chart that are rows (the hardlink summary after them is not).
std::size_t chart_rows(const std::string& out) {
  std::size_t rows = 0;
  for (std::size_t at = out.find("%\n"); at != std::string::npos; at = out.find("%\n", at + 1)) {
    ++rows;
  }
  return rows;
}

// The names of a directory in the order getdents gives them.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Everything lstat says of every entry below `root`, one line each, in a fixed order.
std::vector<std::string> snapshot(const std::string& root) {
  std::vector<std::string> lines;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    lines.push_back(e.path().string() + " " + std::to_string(st.st_mode) + " " +
                    std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// src/tree holds eight directories of eight files of different sizes, and beside them a
// symlink, a hardlink, a sparse file, an empty directory and names with a space and with
// non-ASCII letters: 79 entries below the root. mnt/tree is where it is mounted, so that
// the two charts, drawn from src and from mnt, name their root alike.
class LatencyFs : public ::testing::Test {
 protected:
  static constexpr std::size_t kEntries = 79;

  void SetUp() override {
    for (int d = 0; d < 8; ++d) {
      for (int f = 0; f < 8; ++f) {
        tree_.file("src/tree/d" + std::to_string(d) + "/f" + std::to_string(f),
                   static_cast<std::size_t>(100 * d + 37 * f + 1));
      }
    }
    tree_.file("src/tree/misc/plain file", 5000);
    tree_.file("src/tree/misc/grün", 700);
    tree_.hardlink("src/tree/misc/grün", "src/tree/misc/hard");
    tree_.sparse("src/tree/misc/sparse", 1 << 20);
    tree_.symlink("../d0/f1", "src/tree/misc/link");
    tree_.dir("src/tree/misc/empty");
    tree_.dir("mnt/tree");
  }

  // The file system mounted on mnt/tree with `options`.
  LatencyFsMount mount(const std::vector<std::string>& options) {
    return LatencyFsMount(source(), mounted(), options, tree_.root());
  }

  std::string source(const std::string& rel = "") const {
    return tree_.path("src/tree") + (rel.empty() ? "" : "/" + rel);
  }
  std::string mounted(const std::string& rel = "") const {
    return tree_.path("mnt/tree") + (rel.empty() ? "" : "/" + rel);
  }

  test::TempTree tree_;
};

TEST_F(LatencyFs, ChartsOfTheMountAreTheChartsOfTheSource) {
  auto fs = mount({"--in-flight=2", "--latency-us=100"});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  const std::vector<std::vector<std::string>> option_sets = {
      {"--quantity=apparent-size"},
      {"--quantity=block-size"},
      {"--quantity=apparent-size", "--deduplicate-hardlinks"},
  };
  for (const auto& options : option_sets) {
    std::vector<std::string> args = {"--bytes-format=plain", "--total-width=60", "--threads=8",
                                     "--min-ratio=0", "--max-depth=inf"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("tree");
    const auto from_source = run_vorn(args, "", tree_.path("src"));
    const auto from_mount = run_vorn(args, "", tree_.path("mnt"));
    SCOPED_TRACE(::testing::PrintToString(options));
    EXPECT_EQ(from_source.status, 0) << from_source.err;
    EXPECT_EQ(from_mount.out, from_source.out);
    EXPECT_EQ(from_mount.err, from_source.err);
    EXPECT_EQ(from_mount.status, from_source.status);
    // Every entry and the root is a row, so an empty or cut listing cannot pass.
    EXPECT_EQ(chart_rows(from_mount.out), kEntries + 1);
  }
  const auto report = fs.unmount();
  EXPECT_EQ(report.status, 0) << report.log;
  EXPECT_FALSE(report.still_mounted);
}

TEST_F(LatencyFs, EntriesAreWhatLstatAndGetdentsSayOfTheSource) {
  auto fs = mount({"--latency-us=0"});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  for (const std::string rel :
       {"", "d3", "d3/f5", "misc/link", "misc/hard", "misc/grün", "misc/sparse", "misc/empty"}) {
    SCOPED_TRACE(rel);
    struct stat want {
    }, got{};
    ASSERT_EQ(::lstat(source(rel).c_str(), &want), 0);
    ASSERT_EQ(::lstat(mounted(rel).c_str(), &got), 0) << std::strerror(errno);
    EXPECT_EQ(got.st_mode, want.st_mode);
    EXPECT_EQ(got.st_size, want.st_size);
    EXPECT_EQ(got.st_blocks, want.st_blocks);
    EXPECT_EQ(got.st_nlink, want.st_nlink);
    EXPECT_EQ(got.st_ino, want.st_ino);
    EXPECT_EQ(got.st_mtim.tv_sec, want.st_mtim.tv_sec);
    EXPECT_EQ(got.st_mtim.tv_nsec, want.st_mtim.tv_nsec);
    if (S_ISDIR(want.st_mode)) {
      EXPECT_EQ(listing(mounted(rel)), listing(source(rel)));
    }
  }
  char target[64] = {};
  EXPECT_EQ(::readlink(mounted("misc/link").c_str(), target, sizeof target - 1), 8);
  EXPECT_STREQ(target, "../d0/f1");
  // The link is not followed by lstat, but is by stat: the kernel asks for its target.
  struct stat through {};
  ASSERT_EQ(::stat(mounted("misc/link").c_str(), &through), 0);
  EXPECT_EQ(through.st_size, 38);
  // Data passes through as well.
  const int fd = ::open(mounted("misc/plain file").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string data(6000, '\0');
  EXPECT_EQ(::read(fd, data.data(), data.size()), 5000);
  ::close(fd);
  EXPECT_EQ(data.find_first_not_of('x'), 5000u);
  const auto report = fs.unmount();
  EXPECT_EQ(report.status, 0) << report.log;
}

TEST_F(LatencyFs, EverythingThatWouldWriteFailsWithEROFS) {
  auto fs = mount({"--latency-us=0"});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  const auto before = snapshot(source());
  const std::string file = mounted("d1/f1");
  const std::string dir = mounted("d1");
  struct Case {
    const char* what;
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"open for writing", [&] { return ::open(file.c_str(), O_WRONLY); }},
      {"open for reading and writing", [&] { return ::open(file.c_str(), O_RDWR); }},
      {"open with O_TRUNC", [&] { return ::open(file.c_str(), O_RDONLY | O_TRUNC); }},
      {"create a file", [&] { return ::open((dir + "/new").c_str(), O_WRONLY | O_CREAT, 0644); }},
      {"mknod", [&] { return ::mknod((dir + "/fifo").c_str(), S_IFIFO | 0644, 0); }},
      {"mkdir", [&] { return ::mkdir((dir + "/sub").c_str(), 0755); }},
      {"rmdir", [&] { return ::rmdir(mounted("misc/empty").c_str()); }},
      {"unlink", [&] { return ::unlink(file.c_str()); }},
      {"rename", [&] { return ::rename(file.c_str(), (dir + "/moved").c_str()); }},
      {"symlink", [&] { return ::symlink("f1", (dir + "/sym").c_str()); }},
      {"link", [&] { return ::link(file.c_str(), (dir + "/again").c_str()); }},
      {"chmod", [&] { return ::chmod(file.c_str(), 0600); }},
      {"truncate", [&] { return ::truncate(file.c_str(), 0); }},
      {"utimes", [&] { return ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }},
      {"setxattr", [&] { return ::setxattr(file.c_str(), "user.x", "1", 1, 0); }},
      {"removexattr", [&] { return ::removexattr(file.c_str(), "user.x"); }},
  };
  for (const auto& c : cases) {
    errno = 0;
    const int result = c.call();
    if (result >= 0 && std::string(c.what).starts_with("open")) ::close(result);
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(errno, EROFS) << c.what << ": " << std::strerror(errno);
  }
  EXPECT_EQ(snapshot(source()), before);
  fs.unmount();
}

TEST_F(LatencyFs, EveryStatReachesTheDaemonAndASignalEndsIt) {
  auto fs = mount({"--latency-us=0"});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  std::vector<std::string> args = {"/usr/bin/stat", "-c", "%s"};
  for (int i = 0; i < 20; ++i) args.push_back(mounted("d2/f2"));
  const auto r = run_process(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const int fd = ::open(mounted("d2/f3").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 20; ++i) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
  }
  ::close(fd);
  const auto report = fs.stop(SIGTERM);
  EXPECT_EQ(report.status, 0) << report.log;
  EXPECT_FALSE(report.still_mounted);
  const auto stat = clients_named(report, "stat");
  ASSERT_EQ(stat.size(), 1u) << report.text;
  // Each of the twenty by path looks the name up again and asks for its attributes again;
  // each of an open file asks for the attributes. With either cached, the later ones would
  // not come.
  EXPECT_GE(stat[0].requests, 40u) << report.text;
  const auto self = std::find_if(report.clients.begin(), report.clients.end(),
                                 [](const FsClient& c) { return c.pid == ::getpid(); });
  ASSERT_NE(self, report.clients.end()) << report.text;
  EXPECT_GE(self->requests, 20u) << report.text;
}

TEST_F(LatencyFs, OneProcessGetsItsSlotsAndNoMore) {
  constexpr unsigned kSlots = 2;
  constexpr auto kLatency = std::chrono::microseconds(5000);
  auto fs = mount({"--in-flight=" + std::to_string(kSlots),
                   "--latency-us=" + std::to_string(kLatency.count())});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  const auto started = std::chrono::steady_clock::now();
  const auto r = run_vorn({"--threads=8", mounted()});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(r.status, 0) << r.err;
  const auto report = fs.unmount();
  ASSERT_EQ(report.status, 0) << report.log;
  // Eight threads of one process are one client.
  const auto vorn = clients_named(report, "vorn");
  ASSERT_EQ(vorn.size(), 1u) << report.text;
  EXPECT_GE(vorn[0].requests, kEntries) << report.text;
  EXPECT_EQ(vorn[0].peak_in_flight, kSlots) << report.text;
  // The count may hold one answered request besides those asked (see Client::peak_asked).
  EXPECT_GT(vorn[0].peak_asked, kSlots + 1) << "the threads never asked for more than the slots";
  // The bound the slots set: n requests, at most kSlots of them at a time, each kLatency.
  EXPECT_GE(took, kLatency * vorn[0].requests / kSlots) << report.text;
}

TEST_F(LatencyFs, TwoProcessesAreTwoClients) {
  auto fs = mount({"--in-flight=2", "--latency-us=500"});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  test::RunResult first, second;
  std::thread other([&] { first = run_vorn({"--threads=4", mounted()}); });
  second = run_vorn({"--threads=4", mounted()});
  other.join();
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  const auto report = fs.unmount();
  const auto vorn = clients_named(report, "vorn");
  ASSERT_EQ(vorn.size(), 2u) << report.text;
  EXPECT_NE(vorn[0].pid, vorn[1].pid);
  for (const auto& c : vorn) {
    EXPECT_GE(c.requests, kEntries) << report.text;
    EXPECT_EQ(c.peak_in_flight, 2u) << report.text;
  }
}

// Ids come round again, on this machine within minutes; a process given the id of one that
// has ended must not be taken for it. The kernel is asked to hand out that id next.
TEST_F(LatencyFs, AProcessGivenTheIdOfOneGoneIsANewClient) {
  auto fs = mount({"--latency-us=0"});
  VORN_REQUIRE_FUSE_MOUNT(fs);
  // The shell says its pid and becomes stat, which keeps it.
  const std::vector<std::string> stat = {
      "/bin/sh", "-c", "echo $$; exec /usr/bin/stat -c %s \"$0\"", mounted("d0/f0")};
  const auto first = run_process(stat);
  ASSERT_EQ(first.status, 0) << first.err;
  const pid_t pid = std::stoi(first.out);
  const auto before = clients_named(fs.snapshot(), "stat");
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].pid, pid);
  // Another process on the machine may take the id first: a few tries.
  bool reused = false;
  for (int attempt = 0; attempt < 5 && !reused; ++attempt) {
    std::ofstream knob("/proc/sys/kernel/ns_last_pid");
    knob << pid - 1 << std::flush;
    if (!knob) GTEST_SKIP() << "cannot choose the next process id here";
    knob.close();
    const auto again = run_process(stat);
    ASSERT_EQ(again.status, 0) << again.err;
    reused = std::stoi(again.out) == pid;
  }
  const auto report = fs.unmount();
  if (!reused) GTEST_SKIP() << "other processes kept taking the id first";
  std::vector<FsClient> with_the_id;
  for (const auto& c : clients_named(report, "stat")) {
    if (c.pid == pid) with_the_id.push_back(c);
  }
  ASSERT_GE(with_the_id.size(), 2u) << report.text;
  EXPECT_EQ(with_the_id[0].requests, before[0].requests) << report.text;
  EXPECT_NE(with_the_id[0].id, with_the_id[1].id);
}

}  // namespace
}  // namespace vorn
