#include "args/column_width.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "args.hpp"

namespace vorn {

std::optional<TerminalSize> terminal_size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return TerminalSize{ws.ws_row, ws.ws_col};
}

std::size_t terminal_width(const std::function<std::optional<TerminalSize>(int fd)>& query) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    auto size = query(fd);
    // A pseudo-terminal that was never sized reports 0 x 0: ask the next stream.
    if (size && size->rows > 0 && size->columns > 0) return size->columns;
  }
  return kDefaultTotalWidth;
}

ColumnWidthDistribution Args::column_width_distribution() const {
  // The parser admits exactly two column widths and never both width options.
  if (!total_width && column_width && column_width->size() >= 2) {
    return ColumnWidthDistribution{
        ColumnWidthDistribution::Components{(*column_width)[0], (*column_width)[1]}};
  }
  if (total_width) return ColumnWidthDistribution{ColumnWidthDistribution::Total{*total_width}};
  return ColumnWidthDistribution{ColumnWidthDistribution::Total{terminal_width(terminal_size)}};
}

}  // namespace vorn
