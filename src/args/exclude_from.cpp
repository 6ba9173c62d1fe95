#include "args/exclude_from.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vorn {

namespace {

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::vector<std::string> exclude_patterns(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Trailing white space goes (a CR of a CRLF file with it); leading white space stays.
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

Expected<std::vector<std::string>, std::string> read_exclude_file(const std::string& file) {
  const bool standard_input = file == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  auto failure = [&](int error) {
    return unexpected("cannot read '" + file + "': " + std::strerror(error));
  };
  if (fd < 0) return failure(errno);
  std::string text;
  char buffer[64 * 1024];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!standard_input) ::close(fd);
  if (error != 0) return failure(error);
  return exclude_patterns(text);
}

}  // namespace vorn
