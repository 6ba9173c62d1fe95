/*
 * Scans real temporary trees and compares the resulting sizes, names, shapes and reports with what
 * lstat and the test's own setup say they should be; only the join_path test touches no disk.
 * Tests go through scan(), which builds the tree with a Recorder as reporter and a LinkRecorder as
 * hardlink handler, then read both recorders once the scan has returned. Recorders accumulate over
 * scans, so one reused for several expects the total. Some tests alter the descriptor limit, a
 * mount or a thread's capabilities, and the order of their steps matters.
 */
#include "fs_tree_builder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reporter/error_report.hpp"
#include "support/temp_tree.hpp"
#include "support/thread_stack.hpp"

namespace vorn {
namespace {

using test::TempTree;

// Its members are mutable because report() is const, and guarded or atomic because scan threads
// may report at the same time. Tests read them without the lock, after the scan has returned.
struct Recorder {
  mutable std::mutex mutex;
  mutable std::vector<std::string> errors;
  mutable std::atomic<std::uint64_t> measured{0};

  template <Size S>
  void report(SizeMeasured<S>) const {
    ++measured;
  }
  void report(ErrorEncountered e) const {
    const std::lock_guard lock(mutex);
    // Stored as the finished line, so a test compares the operation, the quoted path and the
    // system's message in one go.
    errors.push_back(error_line(e.report));
  }
  template <Size S>
  void report(HardlinkDetected<S>) const {}
};

// Remembers every entry the scanner hands over, and the full paths of linked ones.
struct LinkRecorder {
  mutable std::mutex mutex;
  mutable std::vector<std::string> linked;
  mutable std::atomic<int> calls{0};

  template <class S, class Report, class PathFn>
  void record(const Metadata& m, S, const Report&, const PathFn& full_path) const {
    // Counted before the link check, so `calls` covers single-link entries too, while `linked`
    // gets just those with two links or more.
    ++calls;
    if (m.nlink < 2) return;
    const std::lock_guard lock(mutex);
    linked.push_back(full_path());
  }
};

template <class Getter = GetApparentSize>
auto scan(const std::string& root, const Recorder& rec, std::uint64_t depth = UINT64_MAX,
          bool one_fs = false, const LinkRecorder* links = nullptr) {
  // Shared by the scans of one Getter that pass no recorder, so its counts pile up between them. A
  // test that checks links has to pass its own.
  static const LinkRecorder none;
  const ScanOptions options{.one_file_system = one_fs, .max_depth = depth};
  return build_tree(FsTreeBuilder<typename Getter::Size, Getter, LinkRecorder, Recorder>{
      .root = root,
      .size_getter = Getter{},
      .hardlinks_recorder = links ? *links : none,
      .reporter = rec,
      .options = options});
}

Metadata lstat_of(const std::string& path) {
  Metadata m;
  // ASSERT needs a function returning void, so a failed read is noted here and the caller goes on
  // with whatever `m` holds.
  EXPECT_EQ(fs_scan::read_metadata(path.c_str(), m), 0) << path;
  return m;
}

// Sorted so that expectations do not depend on the order in which the scan left the children.
template <class Tree>
std::vector<std::string> sorted_names(const Tree& t) {
  std::vector<std::string> out;
  for (const auto& c : t.children()) out.emplace_back(c.name().bytes());
  std::sort(out.begin(), out.end());
  return out;
}

template <class Tree>
const Tree& child(const Tree& t, std::string_view name) {
  for (const auto& c : t.children()) {
    if (c.name().bytes() == name) return c;
  }
  // A missing name fails the test but still gives back a valid reference, the parent itself, so
  // later checks run on the wrong node instead of crashing. The result points into `t`, which must
  // outlive it.
  ADD_FAILURE() << "no child " << name;
  return t;
}

TEST(FsTreeBuilder, JoinPathAddsOneSeparator) {
  EXPECT_EQ(fs_scan::join_path(".", "a"), "./a");
  EXPECT_EQ(fs_scan::join_path("/", "a"), "/a");
  EXPECT_EQ(fs_scan::join_path("dir/", "a"), "dir/a");
  EXPECT_EQ(fs_scan::join_path("dir", "a"), "dir/a");
  EXPECT_EQ(fs_scan::join_path("", "a"), "a");
}

class SizesFixture : public ::testing::Test {
 protected:
  SizesFixture() {
    s.dir("d/sub");
    s.file("d/data", 5000);
    s.file("d/empty", 0);
    s.sparse("d/sparse", 1 << 20);
    s.file("d/sub/inner", 100);
    s.symlink("data", "d/link");
  }
  // Sums lstat results directly, without the tree builder, so the totals have a second source.
  // Paths are relative to the temporary root, and a directory counts with its own size alone: its
  // contents must be listed too.
  template <class Getter>
  std::uint64_t expected(const std::vector<std::string>& rels) {
    std::uint64_t sum = 0;
    for (const auto& r : rels) sum += Getter::get_size(lstat_of(s.path(r))).get();
    return sum;
  }
  // Has to name each entry the constructor makes, as both the expected totals and the measured
  // counts (7 per scan) come from it. Entries a single test adds, such as `dirlink`, are not in
  // it.
  const std::vector<std::string> all = {"d",        "d/sub",  "d/data",     "d/empty",
                                        "d/sparse", "d/link", "d/sub/inner"};
  TempTree s;
};

TEST_F(SizesFixture, EachGetterSumsItsOwnQuantity) {
  Recorder rec;
  const auto apparent = scan<GetApparentSize>(s.path("d"), rec);
  EXPECT_EQ(apparent.size().get(), expected<GetApparentSize>(all));
  EXPECT_EQ(child(apparent, "sparse").size(), Bytes{1 << 20});
  EXPECT_EQ(child(apparent, "empty").size(), Bytes{0});
  EXPECT_EQ(child(apparent, "link").size(), Bytes{4});  // the target text "data"
  const auto blocks = scan<GetBlockSize>(s.path("d"), rec);
  EXPECT_EQ(blocks.size().get(), expected<GetBlockSize>(all));
  // Holds only where the file system stores the hole without allocating blocks for it.
  EXPECT_LT(child(blocks, "sparse").size(), Bytes{1 << 20});
  const auto count = scan<GetBlockCount>(s.path("d"), rec);
  EXPECT_EQ(count.size().get(), expected<GetBlockCount>(all));
  EXPECT_EQ(count.size().get() * 512, blocks.size().get());
  EXPECT_TRUE(rec.errors.empty());
  // One recorder served three scans of 7 entries, so 21 are expected.
  EXPECT_EQ(rec.measured, 3u * all.size());
}

TEST_F(SizesFixture, RootKeepsTheWholeArgumentChildrenTheirBareNames) {
  Recorder rec;
  // Resolves to `d` itself, but the detour and trailing slash show whether the root's name is kept
  // as typed or normalized.
  const std::string root = s.path("d/sub/../");
  const auto tree = scan(root, rec);
  EXPECT_EQ(tree.name().bytes(), root);
  EXPECT_EQ(sorted_names(tree),
            (std::vector<std::string>{"data", "empty", "link", "sparse", "sub"}));
  EXPECT_EQ(sorted_names(child(tree, "sub")), std::vector<std::string>{"inner"});
}

TEST_F(SizesFixture, SymlinkToDirectoryIsALeaf) {
  s.symlink("sub", "d/dirlink");
  Recorder rec;
  const auto tree = scan(s.path("d"), rec);
  const auto& link = child(tree, "dirlink");
  EXPECT_TRUE(link.children().empty());
  EXPECT_EQ(link.size(), Bytes{3});
}

TEST_F(SizesFixture, DepthLimitStillMeasuresEverything) {
  Recorder rec;
  const auto one = scan(s.path("d"), rec, 1);
  EXPECT_TRUE(one.children().empty());
  EXPECT_EQ(one.size().get(), expected<GetApparentSize>(all));
  const auto two = scan(s.path("d"), rec, 2);
  // Depth 2 keeps the root and its five direct entries. `inner` gets no node, yet its 100 bytes
  // must still be in the size of `sub`.
  EXPECT_EQ(two.children().size(), 5u);
  EXPECT_TRUE(child(two, "sub").children().empty());
  EXPECT_EQ(child(two, "sub").size().get(), expected<GetApparentSize>({"d/sub", "d/sub/inner"}));
  EXPECT_EQ(rec.measured, 2u * all.size());
}

TEST(FsTreeBuilder, MissingRootIsOneEmptyNodeAndOneError) {
  for (bool one_fs : {false, true}) {
    TempTree s;
    Recorder rec;
    const std::string root = s.path("nothing");
    const auto tree = scan(root, rec, UINT64_MAX, one_fs);
    EXPECT_EQ(tree.name().bytes(), root);
    EXPECT_EQ(tree.size(), Bytes{0});
    EXPECT_TRUE(tree.children().empty());
    EXPECT_EQ(rec.errors, std::vector<std::string>{"[error] symlink_metadata \"" + root +
                                                   "\": No such file or directory (os error 2)"});
  }
}

TEST(FsTreeBuilder, HardlinksHandlerGetsEveryNonDirectoryWithItsFullPath) {
  TempTree s;
  s.dir("d/a");
  s.file("d/a/one", 10);
  s.hardlink("d/a/one", "d/two");
  s.file("d/single", 1);
  Recorder rec;
  LinkRecorder links;
  // The trailing slash also checks the joining: a second separator would give `d//two` and fail
  // the comparison below.
  const std::string root = s.path("d") + "/";
  scan(root, rec, UINT64_MAX, false, &links);
  // one, two and single; the directories `d` and `d/a` are not handed over.
  EXPECT_EQ(links.calls, 3);
  std::sort(links.linked.begin(), links.linked.end());
  EXPECT_EQ(links.linked, (std::vector<std::string>{root + "a/one", root + "two"}));
}

// Drops the calling thread's power to bypass permission checks for as long as it lives,
// so a root user meets an unreadable directory like anyone else. Capabilities belong to
// one thread, so the rest of the process keeps them.
bool drop_permission_override_on_this_thread() {
  // Pid 0 means the calling thread. Version 3 of the interface uses two data elements of 32
  // capability bits each, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // The capabilities are numbers 1 and 2, so the mask is 6 and both bits lie in the first element.
  // The sets are read first because capset replaces them whole; just these effective bits change.
  const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~mask;
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(FsTreeBuilder, UnreadableDirectoryKeepsItsOwnSizeAndReportsReadDir) {
  TempTree s;
  s.dir("d/locked");
  s.file("d/locked/hidden", 100);
  s.file("d/ok", 7);
  s.lock("d/locked");
  const std::uint64_t locked_size = lstat_of(s.path("d/locked")).len;
  Recorder rec;
  // Written by the thread and read after join(), which makes that safe without a lock. The skip
  // also has to wait until then, since GTEST_SKIP returns from the function it stands in.
  bool dropped = false;
  DataTree<OsStringDisplay, Bytes> tree;
  // A fresh thread in a one-thread arena: the whole scan runs where the capability is gone.
  std::thread([&] {
    dropped = drop_permission_override_on_this_thread();
    tbb::task_arena arena(1);
    if (dropped) tree = arena.execute([&] { return scan(s.path("d"), rec); });
  }).join();
  if (!dropped) GTEST_SKIP() << "cannot drop the permission override";
  const auto& locked = child(tree, "locked");
  EXPECT_TRUE(locked.children().empty());
  EXPECT_EQ(locked.size(), Bytes{locked_size});
  EXPECT_EQ(rec.errors, std::vector<std::string>{"[error] read_dir \"" + s.path("d/locked") +
                                                 "\": Permission denied (os error 13)"});
  EXPECT_EQ(child(tree, "ok").size(), Bytes{7});
}

TEST(FsTreeBuilder, OneFileSystemLeavesOtherMountsUnlisted) {
  TempTree s;
  s.dir("d/mnt");
  if (::mount("tmpfs", s.path("d/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  s.file("d/mnt/inside", 10);
  Recorder rec;
  const auto crossing = scan(s.path("d"), rec, UINT64_MAX, false);
  const auto staying = scan(s.path("d"), rec, UINT64_MAX, true);
  ::umount(s.path("d/mnt").c_str());
  EXPECT_EQ(child(crossing, "mnt").children().size(), 1u);
  EXPECT_TRUE(child(staying, "mnt").children().empty());
  // The mounted directory's own size counts in both scans, so they differ by exactly the 10 bytes
  // of `inside`.
  EXPECT_EQ(child(staying, "mnt").size().get() + 10, child(crossing, "mnt").size().get());
  EXPECT_TRUE(rec.errors.empty());
}

// Each directory holds one file and, above depth 0, three subdirectories. Depth 5 gives
// 1+3+9+27+81+243 = 364 directories and as many files, 728 nodes.
void make_wide_deep(const TempTree& s, const std::string& rel, int depth) {
  s.dir(rel);
  s.file(rel + "/f", 3);
  if (depth == 0) return;
  for (int i = 0; i < 3; ++i) make_wide_deep(s, rel + "/" + std::to_string(i), depth - 1);
}

TEST(FsTreeBuilder, FewDescriptorsAndManyThreadsStillMeasureEverything) {
  TempTree s;
  make_wide_deep(s, "d", 5);
  Recorder rec;
  const auto expected = scan(s.path("d"), rec);
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // Room for the descriptors already open and a handful more: far fewer than workers x depth.
  const int probe = ::open("/", O_RDONLY);
  ::close(probe);
  rlimit low = old;
  // open() returns the lowest free number and the limit is one above the highest allowed. If probe
  // is 5, the limit is 11 and at most the six numbers 5 to 10 can be opened.
  low.rlim_cur = static_cast<rlim_t>(probe + 6);
  DataTree<OsStringDisplay, Bytes> tree;
  tbb::task_arena arena(15);
  arena.execute([&] { tree = scan(s.path("d"), rec); });  // workers start before the limit
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  arena.execute([&] { tree = scan(s.path("d"), rec); });
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(tree.size(), expected.size());
  std::size_t nodes = 0, expected_nodes = 0;
  // A lambda cannot name itself, so it is passed in as `self`. The explicit return type is needed
  // because the recursive call comes before one could be deduced.
  auto count = [](auto& self, const auto& t, std::size_t& n) -> void {
    ++n;
    for (const auto& c : t.children()) self(self, c, n);
  };
  count(count, tree, nodes);
  count(count, expected, expected_nodes);
  EXPECT_EQ(nodes, expected_nodes);
}

TEST(FsTreeBuilder, ChainFarBeyondPathMaxIsMeasuredExactly) {
  constexpr int kLevels = 5000;
  const std::string name(40, 'n');  // 5000 levels of 41 bytes: 200 KiB of path
  TempTree s;
  // The descriptor stands for the deepest directory. The file is made relative to it, because a
  // full path of this length would exceed PATH_MAX.
  const int fd = s.chain("", {.levels = kLevels, .name = name});
  const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, "12345", 5), 5);
  ::close(file);
  ::close(fd);
  const std::uint64_t dir_len = lstat_of(s.root()).len;  // a new empty directory's length

  Recorder rec;
  test::run_on_thread([&] {
    tbb::task_arena arena(8);
    arena.execute([&] {
      const auto tree = scan(s.path(name), rec);
      std::size_t depth = 1;
      const auto* node = &tree;
      // Each level has a single child, so following front() visits the whole tree, and a loop
      // keeps the stack flat over 5001 nodes.
      while (!node->children().empty()) {
        node = &node->children().front();
        ++depth;
      }
      EXPECT_EQ(depth, kLevels + 1u);
      EXPECT_EQ(node->name().bytes(), "bottom");
      // Five bytes of file, 4999 inner directories at the common length, and the top one read by
      // lstat, as its path is still short enough.
      EXPECT_EQ(tree.size().get(), 5 + (kLevels - 1) * dir_len + lstat_of(s.path(name)).len);
    });
  });
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.measured, kLevels + 1u);
}

}  // namespace
}  // namespace vorn
