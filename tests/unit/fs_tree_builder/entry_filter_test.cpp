#include "fs_tree_builder/entry_filter.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fs_tree_builder.hpp"
#include "fs_tree_builder/export_info.hpp"
#include "hardlink/ignorant.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

void write_file(const std::string& path, std::string_view text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Leaves out every entry called `name` and remembers what it was asked.
class NameFilter : public fs_scan::EntryFilter {
 public:
  explicit NameFilter(std::string name, bool root_too = false)
      : name_(std::move(name)), root_too_(root_too) {}
  bool excludes_root(std::string_view) const override { return root_too_; }
  bool excludes(const fs_scan::ListedDirectory& directory, std::string_view name) const override {
    const std::lock_guard lock(mutex_);
    asked_.push_back(std::string(directory.path()) + " " + std::string(name));
    return name == name_;
  }
  std::vector<std::string> asked() const {
    auto out = asked_;
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string name_;
  bool root_too_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> asked_;
};

// Counts the entries whose status the scan read.
struct CountingReporter {
  mutable std::atomic<int> measured{0};
  mutable std::atomic<int> errors{0};
  template <Size S>
  void report(SizeMeasured<S>) const {
    ++measured;
  }
  void report(ErrorEncountered) const { ++errors; }
  template <Size S>
  void report(HardlinkDetected<S>) const {}
};

DataTree<OsStringDisplay, Bytes> scan(const std::string& root,
                                      std::shared_ptr<const fs_scan::EntryFilter> filter,
                                      const CountingReporter& reporter) {
  const Ignorant hardlinks;
  const ScanOptions options{.filter = std::move(filter)};
  return build_tree(FsTreeBuilder<Bytes, GetApparentSize, Ignorant, CountingReporter>{
      .root = root,
      .size_getter = {},
      .hardlinks_recorder = hardlinks,
      .reporter = reporter,
      .options = options});
}

TEST(EntryFilter, LeftOutEntriesAreNeverReadAndCountNothing) {
  test::TempTree t;
  t.file("d/keep", 10);
  t.file("d/skip/inner", 1000);  // a directory left out: never opened, so `inner` is unseen
  t.file("d/sub/skip", 100);
  t.file("d/sub/x", 1);
  const std::string root = t.path("d");
  CountingReporter plain;
  const auto whole = scan(root, nullptr, plain);
  auto filter = std::make_shared<NameFilter>("skip");
  CountingReporter filtered;
  const auto tree = scan(root, filter, filtered);

  // d, keep, sub, x: the three left-out entries were never stat'ed, nor anything below them.
  EXPECT_EQ(filtered.measured, 4);
  EXPECT_EQ(plain.measured, 7);
  EXPECT_EQ(filtered.errors, 0);
  ASSERT_EQ(tree.children().size(), 2u);
  std::vector<std::string> names;
  for (const auto& c : tree.children()) names.emplace_back(c.name().bytes());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep", "sub"}));
  // What the filtered tree lacks is exactly the two left-out entries' subtrees.
  std::uint64_t left_out = 100;  // d/sub/skip
  for (const auto& c : whole.children()) {
    if (c.name().bytes() == "skip") left_out += c.size().get();
  }
  EXPECT_EQ(whole.size().get() - tree.size().get(), left_out);
  // Asked once per name, with the directory's path as error lines write it.
  EXPECT_EQ(filter->asked(),
            (std::vector<std::string>{root + " keep", root + " skip", root + " sub",
                                      root + "/sub skip", root + "/sub x"}));
}

TEST(EntryFilter, ALeftOutArgumentMeasuresAsNothing) {
  test::TempTree t;
  t.file("d/a", 10);
  CountingReporter reporter;
  const auto tree = scan(t.path("d"), std::make_shared<NameFilter>("", true), reporter);
  EXPECT_EQ(tree.name().bytes(), t.path("d"));
  EXPECT_EQ(tree.size(), Bytes{0});
  EXPECT_TRUE(tree.children().empty());
  EXPECT_EQ(reporter.measured, 0);
}

// Leaves out every subdirectory whose file TAG begins with "yes".
class TagFilter : public fs_scan::EntryFilter {
 public:
  bool excludes_root(std::string_view) const override { return false; }
  bool excludes(const fs_scan::ListedDirectory&, std::string_view) const override { return false; }
  bool looks_into_directories() const override { return true; }
  bool excludes_subdirectory(const fs_scan::ListedSubdirectory& directory) const override {
    char start[3];
    return directory.read_file_start("TAG", start, sizeof start) == 3 &&
           std::string_view(start, 3) == "yes";
  }
};

TEST(EntryFilter, ASubdirectoryLeftOutForWhatItHoldsIsNeverListed) {
  test::TempTree t;
  t.file("d/tagged/inner", 1000);
  t.dir("d/other");
  t.dir("d/short");
  write_file(t.path("d/tagged/TAG"), "yes, a cache");
  write_file(t.path("d/other/TAG"), "no");
  write_file(t.path("d/short/TAG"), "ye");
  t.dir("d/dir_tag/TAG");
  t.dir("d/fifo_tag");
  ASSERT_EQ(::mkfifo(t.path("d/fifo_tag/TAG").c_str(), 0600), 0);  // opening it would block
  t.dir("d/linked");
  t.symlink("../tagged/TAG", "d/linked/TAG");
  CountingReporter reporter;
  const auto tree = scan(t.path("d"), std::make_shared<TagFilter>(), reporter);

  std::vector<std::string> names;
  for (const auto& c : tree.children()) names.emplace_back(c.name().bytes());
  std::sort(names.begin(), names.end());
  // A tag reached through a symbolic link counts; one that is not a regular file does not.
  EXPECT_EQ(names, (std::vector<std::string>{"dir_tag", "fifo_tag", "other", "short"}));
  // d and the four kept directories with their TAG entries; nothing of the left-out two.
  EXPECT_EQ(reporter.measured, 9);
  EXPECT_EQ(reporter.errors, 0);
}

// Leaves out the names `skip` and the subdirectories that hold a file TAG.
class SkipAndTagFilter : public NameFilter {
 public:
  SkipAndTagFilter() : NameFilter("skip") {}
  bool looks_into_directories() const override { return true; }
  bool excludes_subdirectory(const fs_scan::ListedSubdirectory& directory) const override {
    char start[1];
    return directory.read_file_start("TAG", start, sizeof start) >= 0;
  }
};

// An export names what a scan left out: a left-out name stays, unread, and a directory left
// out for what it holds stays a directory, unlisted; neither counts anything.
TEST(EntryFilter, AnExportScanKeepsWhatItLeavesOutMarkedAndUnread) {
  test::TempTree t;
  t.file("d/keep", 10);
  t.file("d/skip/inner", 1000);
  t.file("d/tagged/TAG", 1);
  t.file("d/sub/skip", 100);
  t.file("d/sub/x", 1);
  const Ignorant hardlinks;
  const ScanOptions options{.filter = std::make_shared<SkipAndTagFilter>()};
  CountingReporter reporter;
  const auto tree = build_tree<fs_scan::ExportInfo>(
      FsTreeBuilder<Bytes, GetApparentSize, Ignorant, CountingReporter>{
          .root = t.path("d"),
          .size_getter = {},
          .hardlinks_recorder = hardlinks,
          .reporter = reporter,
          .options = options});
  // d, keep, sub and x; tagged is only read to be judged, and skip, skip/inner and
  // tagged/TAG never.
  EXPECT_EQ(reporter.measured, 4);
  std::vector<std::string> seen;
  std::uint64_t counted = 0;
  for (const auto& c : tree.children()) {
    const auto& facts = c.name().facts;
    std::string line(c.name().name.bytes());
    if (facts.excluded == ncdu::Exclusion::Pattern) line += " excluded";
    if (facts.kind == ncdu::Kind::Directory) line += " dir";
    if (!c.children().empty()) line += " listed";
    seen.push_back(line);
    counted += c.size().get();
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"keep", "skip excluded", "sub dir listed",
                                            "tagged excluded dir"}));
  EXPECT_EQ(tree.size().get() - counted, tree.name().facts.asize);
  EXPECT_EQ(tree.children().size(), 4u);
}

}  // namespace
}  // namespace vorn
