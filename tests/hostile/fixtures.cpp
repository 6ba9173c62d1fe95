/*
 * Builds wide, deep trees and reads totals back as plain integers from the output of du, a chart
 * or a JSON document. The du helpers run the command and parse its standard output, while the
 * chart and JSON helpers take text already captured. All of them end in one number parser, and
 * text without a number where one is expected gives nothing.
 */
#include "hostile/fixtures.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "e2e/run_vorn.hpp"

namespace vorn::test {
namespace {

// Reads digits from `pos`, which must not exceed the text's size, up to the first other character:
// "128\t/tmp" gives 128, but so does "128K". Leading spaces, a sign or overflow give nothing.
std::optional<std::uint64_t> number_at(const std::string& text, std::size_t pos) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + pos, end, value);
  if (ec != std::errc{} || ptr == text.data() + pos) return std::nullopt;
  return value;
}

}  // namespace

void make_forest(const test::TempTree& tree, std::size_t width, std::size_t depth) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::string branch = "b" + std::to_string(i);
    tree.dir(branch);
    ::close(tree.chain(branch, {.levels = depth, .file_per_level = true}));
  }
}

std::optional<std::uint64_t> du_blocks(const std::string& path) {
  const auto r = run_process({"/usr/bin/du", "-s", "-l", "-B512", "--", path});
  if (r.status != 0) return std::nullopt;
  return number_at(r.out, 0);
}

DuRun du_run(const std::string& path, std::optional<unsigned long> open_files) {
  const auto r =
      run_process({"/usr/bin/du", "-s", "-l", "-B512", "--", path}, "", "", {}, open_files);
  DuRun out;
  out.status = r.status;
  // Parsed whatever the status, unlike du_blocks, so a total printed by a failing run is kept.
  out.total = number_at(r.out, 0);
  out.error_lines = lines_of(r.err).size();
  return out;
}

void comparison_row(const std::string& what, const std::string& vorn, const std::string& du) {
  std::printf("COMPARISON | %s | %s | %s |\n", what.c_str(), vorn.c_str(), du.c_str());
  // Without the flush, a row buffered for a pipe would be lost if the process crashed later.
  std::fflush(stdout);
}

std::optional<std::uint64_t> chart_total(const std::string& chart) {
  const auto lines = lines_of(chart);
  if (lines.empty()) return std::nullopt;
  const std::string& last = lines.back();
  const auto start = last.find_first_not_of(' ');
  if (start == std::string::npos) return std::nullopt;
  return number_at(last, start);
}

std::optional<std::uint64_t> json_total(const std::string& document) {
  // The root is the first object under "tree"; its name comes before its size.
  const auto tree = document.find("\"tree\":{\"name\":");
  if (tree == std::string::npos) return std::nullopt;
  const auto size = document.find("\"size\":", tree);
  if (size == std::string::npos) return std::nullopt;
  // 7 is the length of "size": with its quotes and colon. A name cannot match it, since JSON
  // escapes quotes inside strings.
  return number_at(document, size + 7);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the line feed, so "a\n\nb\n" gives "a", "" and "b", with no empty line at the
    // end.
    start = end + 1;
  }
  return lines;
}

}  // namespace vorn::test
