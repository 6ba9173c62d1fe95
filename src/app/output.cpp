/*
 * Sends text, the ncdu export and the HTML page to their descriptors, and reports failures as
 * RuntimeError values. Chart text is judged by the error number of its write, while the page's
 * writer supplies an error that is wrapped as a serialization failure. The three size types of the
 * page are instantiated here, next to the template's body.
 */
#include "app/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "app/write_output.hpp"
#include "html/page.hpp"
#include "ncdu/writer.hpp"
#include "util/fd_write.hpp"

namespace vorn {

void warn(std::string_view line) {
  write_all(STDERR_FILENO, std::string(line) + "\n");
}

Expected<void, RuntimeError> write_chart(std::string_view text) {
  // The result is 0 or an errno value: on Linux a full disk gives ENOSPC, so the message ends in
  // "(os error 28)", whereas EPIPE counts as success.
  const int e = write_fully(STDOUT_FILENO, text);
  if (e == 0 || e == EPIPE) return {};
  return unexpected(RuntimeError{OtherFailure{
      fmt::format("Failed to write the chart to stdout: {} (os error {})", std::strerror(e), e)}});
}

Expected<void, RuntimeError> write_output(const NcduOutput&,
                                          const DataTree<ncdu::ExportName, Bytes>& tree) {
  // The clock is read here, so the export carries the time of writing, not of the scan's start.
  return product_written(ncdu::write_export(STDOUT_FILENO, tree, std::time(nullptr)));
}

template <Size S>
Expected<void, RuntimeError> write_drawn(const HtmlOutput& mode,
                                         const DataTree<OsStringDisplay, S>& tree,
                                         std::string_view summary) {
  if (auto written = html::write_page(STDOUT_FILENO, tree, mode, summary); !written) {
    return unexpected(RuntimeError{SerializationFailure{std::move(written.error())}});
  }
  return {};
}

// Callers elsewhere link against these instantiations, so a new size type needs its own line here.
template Expected<void, RuntimeError> write_drawn(const HtmlOutput&,
                                                  const DataTree<OsStringDisplay, Bytes>&,
                                                  std::string_view);
template Expected<void, RuntimeError> write_drawn(const HtmlOutput&,
                                                  const DataTree<OsStringDisplay, Blocks>&,
                                                  std::string_view);
template Expected<void, RuntimeError> write_drawn(const HtmlOutput&,
                                                  const DataTree<OsStringDisplay, Items>&,
                                                  std::string_view);

}  // namespace vorn
