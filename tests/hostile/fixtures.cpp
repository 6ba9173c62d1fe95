#include "hostile/fixtures.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "e2e/run_vorn.hpp"

namespace vorn::test {
namespace {

std::optional<std::uint64_t> number_at(const std::string& text, std::size_t pos) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + pos, end, value);
  if (ec != std::errc{} || ptr == text.data() + pos) return std::nullopt;
  return value;
}

void write_file(int dir, const char* name, std::size_t length) {
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("openat failed");
  const std::string data(length, 'v');
  if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    ::close(fd);
    throw std::runtime_error("write failed");
  }
  ::close(fd);
}

}  // namespace

void make_chain(const std::string& parent, const std::string& name, std::size_t levels,
                bool file_per_level) {
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + parent);
  for (std::size_t i = 0; i < levels; ++i) {
    if (::mkdirat(fd, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
    if (file_per_level) write_file(fd, "file", 100 + i % 5000);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) throw std::runtime_error("openat failed");
    fd = next;
  }
  ::close(fd);
}

void make_forest(const std::string& parent, std::size_t width, std::size_t depth) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::string branch = parent + "/b" + std::to_string(i);
    ::mkdir(branch.c_str(), 0755);
    make_chain(branch, "d", depth, true);
  }
}

void remove_tree(const std::string& path) {
  run_process({"/bin/rm", "-rf", "--", path});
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
  out.total = number_at(r.out, 0);
  out.error_lines = lines_of(r.err).size();
  return out;
}

void comparison_row(const std::string& what, const std::string& vorn, const std::string& du) {
  std::printf("COMPARISON | %s | %s | %s |\n", what.c_str(), vorn.c_str(), du.c_str());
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
  return number_at(document, size + 7);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vorn::test
