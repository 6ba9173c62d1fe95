// GNU du as an oracle: on a generated tree with nested directories, symbolic links, sparse
// files and hardlinks, every directory's size that vorn reports equals du's figure for the
// same directory. vorn's sizes are read from its JSON document, which carries exact numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_process;
using test::run_vorn;
using test::TempTree;

bool du_is_gnu() {
  const auto r = run_process({"/usr/bin/du", "--version"});
  return r.status == 0 && r.out.find("GNU coreutils") != std::string::npos;
}

// A few hundred entries, the same on every run: directories up to four levels deep, files of
// many lengths (empty ones too), sparse files, symbolic links to files, to directories and to
// nothing, and hardlinks within one directory and across directories. Returns the
// directories, "r" first.
std::vector<std::string> generate(const TempTree& tree) {
  std::mt19937 random(20261221);
  std::vector<std::string> dirs{"r"};
  tree.dir("r");
  for (int i = 0; i < 40; ++i) {
    const auto parent = dirs[random() % dirs.size()];
    if (std::count(parent.begin(), parent.end(), '/') >= 4) continue;
    dirs.push_back(parent + "/d" + std::to_string(i));
    tree.dir(dirs.back());
  }
  std::vector<std::string> files;
  for (int i = 0; i < 250; ++i) {
    const auto& dir = dirs[random() % dirs.size()];
    const auto name = dir + "/f" + std::to_string(i);
    switch (random() % 10) {
      case 0:
        tree.sparse(name, 1 << (10 + random() % 12));
        break;
      case 1:
        tree.file(name, 0);
        break;
      default:
        tree.file(name, random() % 20000);
    }
    files.push_back(name);
  }
  for (int i = 0; i < 30; ++i) {
    const auto& dir = dirs[random() % dirs.size()];
    const auto& target = files[random() % files.size()];
    tree.hardlink(target, dir + "/h" + std::to_string(i));
  }
  for (int i = 0; i < 20; ++i) {
    const auto& dir = dirs[random() % dirs.size()];
    const auto name = dir + "/s" + std::to_string(i);
    switch (i % 3) {
      case 0:
        tree.symlink(tree.path(files[random() % files.size()]), name);
        break;
      case 1:
        tree.symlink(tree.path(dirs[random() % dirs.size()]), name);
        break;
      default:
        tree.symlink("nowhere/at/all", name);
    }
  }
  return dirs;
}

// Path -> size for every node of vorn's document.
void collect(const boost::json::object& node, const std::string& path,
             std::map<std::string, std::uint64_t>& sizes) {
  sizes[path] = node.at("size").to_number<std::uint64_t>();
  for (const auto& child : node.at("children").as_array()) {
    const auto& object = child.as_object();
    collect(object, path + "/" + std::string(object.at("name").as_string()), sizes);
  }
}

// du lists directories only: each of them must be in vorn's document with du's size.
void expect_every_directory_agrees(const std::map<std::string, std::uint64_t>& vorn,
                                   const std::map<std::string, std::uint64_t>& du) {
  EXPECT_GT(du.size(), 20u);
  for (const auto& [path, size] : du) {
    const auto it = vorn.find(path);
    if (it == vorn.end()) {
      ADD_FAILURE() << "vorn's document lacks " << path;
    } else {
      EXPECT_EQ(it->second, size) << path;
    }
  }
}

std::map<std::string, std::uint64_t> vorn_sizes(const std::string& root,
                                                std::vector<std::string> options) {
  options.insert(options.end(), {"--min-ratio=0", "--max-depth=inf", "--json-output", root});
  const auto r = test::scan_both_ways(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "\r\r");
  std::map<std::string, std::uint64_t> sizes;
  boost::system::error_code ec;
  const auto document = boost::json::parse(r.out, ec);
  if (ec) {
    ADD_FAILURE() << "vorn wrote no JSON document: " << ec.message();
    return sizes;
  }
  const auto& tree = document.as_object().at("tree").as_object();
  collect(tree, std::string(tree.at("name").as_string()), sizes);
  return sizes;
}

std::map<std::string, std::uint64_t> du_sizes(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/du");
  // du matches `?` with a character, not a byte, only in a UTF-8 locale.
  const auto r = run_process(args, "", "", {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::uint64_t> sizes;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    sizes[line.substr(tab + 1)] = std::stoull(line.substr(0, tab));
  }
  return sizes;
}

class DuOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!du_is_gnu()) GTEST_SKIP() << "GNU du is not installed";
    dirs_ = generate(tree_);
    root_ = tree_.path("r");
  }
  TempTree tree_;
  std::vector<std::string> dirs_;
  std::string root_;
};

// du -l counts every link of a file each time it meets one, as vorn does by default.
TEST_F(DuOracle, ApparentSizeOfEveryDirectory) {
  const auto vorn = vorn_sizes(root_, {"--quantity=apparent-size"});
  const auto du = du_sizes({"--apparent-size", "-B1", "-l", root_});
  expect_every_directory_agrees(vorn, du);
}

TEST_F(DuOracle, BlockSizeOfEveryDirectory) {
  const auto vorn = vorn_sizes(root_, {"--quantity=block-size"});
  const auto du = du_sizes({"-B1", "-l", root_});
  expect_every_directory_agrees(vorn, du);
}

// du --inodes counts every entry, the directory itself included, as item counts do.
TEST_F(DuOracle, ItemCountOfEveryDirectory) {
  const auto vorn = vorn_sizes(root_, {"--quantity=item-count"});
  const auto du = du_sizes({"--inodes", "-l", root_});
  expect_every_directory_agrees(vorn, du);
}

// Without -l, du counts each inode once: the total of a deduplicating scan.
TEST_F(DuOracle, DeduplicatedTotalCountsEachInodeOnce) {
  for (const auto& [quantity, du_args] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"--quantity=block-size", {"-s", "-B1", root_}},
           {"--quantity=apparent-size", {"-s", "--apparent-size", "-B1", root_}},
           {"--quantity=item-count", {"-s", "--inodes", root_}}}) {
    SCOPED_TRACE(quantity);
    const auto vorn = vorn_sizes(root_, {quantity, "--deduplicate-hardlinks"});
    const auto du = du_sizes(du_args);
    ASSERT_EQ(du.count(root_), 1u);
    EXPECT_EQ(vorn.at(root_), du.at(root_));
    // Counting each link makes a difference here, or the fixture has no shared file.
    auto counting_args = du_args;
    counting_args.insert(counting_args.begin(), "-l");
    const auto counted = du_sizes(counting_args);
    EXPECT_GT(counted.at(root_), du.at(root_));
  }
}

// Every directory that du still lists has the same size in vorn's document, for patterns of
// names, wildcards, paths below the argument, absolute paths and patterns from a file.
TEST_F(DuOracle, ExclusionsLeaveOutWhatDuLeavesOut) {
  // A directory two levels down, named by its path below the argument.
  std::string nested;
  for (const auto& dir : dirs_) {
    if (std::count(dir.begin(), dir.end(), '/') == 2) nested = dir.substr(2);
  }
  ASSERT_FALSE(nested.empty());
  const std::string absolute = tree_.path(dirs_[3]);
  const std::string patterns = tree_.path("patterns");
  tree_.file("patterns", 0);
  {
    std::FILE* f = std::fopen(patterns.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("f1*\n\n*/d2  \ns1?\r\n", f);
    std::fclose(f);
  }
  const std::vector<std::vector<std::string>> cases = {
      {"--exclude=d1"},
      {"--exclude=*1"},
      {"--exclude=f?", "--exclude=h*"},
      {"--exclude=[fs][0-4]?"},
      {"--exclude=" + nested},
      {"--exclude=" + absolute},
      {"--exclude=d*/f2*"},
      {"--exclude=r/d?/d*"},
      {"-X", patterns},
      {"--exclude-from=" + patterns, "--exclude=d3"},
  };
  for (const auto& excludes : cases) {
    std::string label;
    for (const auto& e : excludes) label += e + " ";
    SCOPED_TRACE(label);
    for (const auto& [quantity, du_args] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"--quantity=block-size", {"-B1", "-l"}},
             {"--quantity=apparent-size", {"--apparent-size", "-B1", "-l"}},
             {"--quantity=item-count", {"--inodes", "-l"}}}) {
      SCOPED_TRACE(quantity);
      auto options = excludes;
      options.push_back(quantity);
      auto du_options = du_args;
      du_options.push_back("-a");
      auto all_options = du_options;
      all_options.push_back(root_);
      du_options.insert(du_options.end(), excludes.begin(), excludes.end());
      du_options.push_back(root_);
      const auto du = du_sizes(du_options);
      // du -a lists every entry it kept, files too: the two lists must be the same.
      EXPECT_EQ(vorn_sizes(root_, options), du);
      EXPECT_LT(du.size(), du_sizes(all_options).size()) << "the case leaves nothing out";
    }
  }
}

// A pattern that matches the argument leaves nothing to measure: du prints nothing, vorn
// shows the argument as a node of size zero.
TEST_F(DuOracle, AnExcludedArgumentMeasuresAsNothing) {
  for (const auto& pattern : std::vector<std::string>{"r", "*/r", root_}) {
    SCOPED_TRACE(pattern);
    const auto vorn = vorn_sizes(root_, {"--exclude=" + pattern});
    EXPECT_EQ(vorn, (std::map<std::string, std::uint64_t>{{root_, 0}}));
    const auto r = run_process({"/usr/bin/du", "--exclude=" + pattern, root_});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
}  // namespace vorn
