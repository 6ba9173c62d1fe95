/*
 * Turns the text of a pattern file into a list of patterns, fetching it through Inputs so that the
 * reading can be substituted.
 */
#include "args/exclude_from.hpp"

#include <cstring>
#include <string_view>

namespace vorn {

namespace {

bool is_space(char c) {
  // The range covers tab, line feed, vertical tab, form feed and carriage return.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// For example, the lines "  *.o \r", " " and "build" give "  *.o" and "build"; order and
// duplicates are kept.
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

Expected<std::vector<std::string>, std::string> read_exclude_file(const std::string& file,
                                                                  Inputs& inputs) {
  auto text = inputs.read_file(file);
  if (!text) return unexpected("cannot read '" + file + "': " + std::strerror(text.error()));
  return exclude_patterns(*text);
}

}  // namespace vorn
