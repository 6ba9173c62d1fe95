#pragma once
// A deterministic synthetic tree for the micro-benchmarks: directories of 1 to 40 entries,
// mostly files, names of 4 to 30 bytes (some non-ASCII), sizes spread over six orders of
// magnitude, so every pass meets the mix of a real disk.
#include <cstdint>
#include <string>
#include <vector>

#include "data_tree.hpp"
#include "util/os_string_display.hpp"

namespace vorn::bench {

class SyntheticTree {
 public:
  explicit SyntheticTree(std::uint64_t seed = 1) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}

  // A tree of about `nodes` nodes, at most `max_depth` levels deep.
  DataTree<OsStringDisplay, Bytes> make(std::size_t nodes, std::size_t max_depth = 12) {
    remaining_ = nodes - 1;
    return dir("root", 1, max_depth);
  }

 private:
  using Tree = DataTree<OsStringDisplay, Bytes>;

  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  std::string name() {
    static const char* const kStems[] = {"src",   "données",     "build output", "node_modules",
                                         "image", "report-2024", "列表",         "cache"};
    std::string out = kStems[next() % 8];
    out += '-';
    out += std::to_string(next() % 100000);
    if (next() % 2) out += ".txt";
    return out;
  }

  Tree dir(std::string dir_name, std::size_t depth, std::size_t max_depth) {
    std::vector<Tree> children;
    const std::size_t fan_out = 1 + next() % 40;
    for (std::size_t i = 0; i < fan_out && remaining_ > 0; ++i) {
      --remaining_;
      if (depth < max_depth && next() % 10 == 0) {
        children.push_back(dir(name(), depth + 1, max_depth));
      } else {
        const std::uint64_t size = 512 * (1 + next() % (std::uint64_t{1} << (next() % 20)));
        children.push_back(Tree::file(OsStringDisplay(name()), Bytes{size}));
      }
    }
    // The root takes whatever the random walk left over, so the count comes out exact.
    while (depth == 1 && remaining_ > 0) {
      --remaining_;
      children.push_back(dir(name(), depth + 1, max_depth));
    }
    return Tree::dir(OsStringDisplay(std::move(dir_name)), Bytes{4096}, std::move(children));
  }

  std::uint64_t state_;
  std::size_t remaining_ = 0;
};

}  // namespace vorn::bench
