#pragma once
// The terminal's size, asked of the standard streams, for the chart's default width.
#include <cstddef>
#include <functional>
#include <optional>

namespace vorn {

// Rows and columns as the terminal reports them.
struct TerminalSize {
  unsigned rows;
  unsigned columns;
};

// The size of the terminal behind the file descriptor; empty when it is not a terminal.
std::optional<TerminalSize> terminal_size(int fd);

// The columns of the first of standard output, standard error and standard input that is
// a terminal reporting non-zero rows and columns; 150 when none is.
std::size_t terminal_width(const std::function<std::optional<TerminalSize>(int fd)>& query);

// The chart's width when no stream is a terminal.
inline constexpr std::size_t kDefaultTotalWidth = 150;

}  // namespace vorn
