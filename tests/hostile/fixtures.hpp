#pragma once
// Hostile trees for the end-to-end tests: chains deeper than any path, trees wider than the
// descriptor limit, and the reference totals GNU du gives for them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace vorn::test {

// Creates `width` chains of `depth` levels in the tree's root, each level with a file: a tree
// that keeps many directories open at once on many threads.
void make_forest(const test::TempTree& tree, std::size_t width, std::size_t depth);

// The total of `du -s -l -B512 path`, or nothing if du failed.
std::optional<std::uint64_t> du_blocks(const std::string& path);

// One run of `du -s -l -B512 path`, optionally under a descriptor limit, for comparison.
struct DuRun {
  int status = -1;                     // exit status, 128 + signal when it crashed
  std::optional<std::uint64_t> total;  // the total it printed, if any
  std::size_t error_lines = 0;         // lines it wrote to standard error
};
DuRun du_run(const std::string& path, std::optional<unsigned long> open_files = std::nullopt);

// Prints one row of the comparison table that tests/hostile/run.sh collects.
void comparison_row(const std::string& what, const std::string& vorn, const std::string& du);

// The size on the root line of a bottom-up chart (its last line), or nothing.
std::optional<std::uint64_t> chart_total(const std::string& chart);

// The root's "size" in a JSON document, or nothing.
std::optional<std::uint64_t> json_total(const std::string& document);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace vorn::test
