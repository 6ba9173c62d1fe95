#include "reporter/error_report.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "util/utf8.hpp"

namespace vorn {

std::string_view operation_text(Operation op) {
  switch (op) {
    case Operation::SymlinkMetadata:
      return "symlink_metadata";
    case Operation::ReadDirectory:
      return "read_dir";
    case Operation::AccessEntry:
      return "access entry";
    case Operation::EnterDirectory:
      return "enter_dir";
  }
  std::abort();  // unreachable
}

std::string error_line(const ErrorReport& report) {
  std::string line = "[error] ";
  line += operation_text(report.operation);
  line += ' ';
  append_quoted(line, report.path);
  line += ": ";
  if (report.operation == Operation::EnterDirectory) {
    // du users know this as a directory cycle; the ancestor says where the loop closes.
    line += "directory cycle, the same directory as ";
    append_quoted(line, report.ancestor);
    return line;
  }
  const auto& category = report.error.category();
  line += report.error.message();
  // An error number from the kernel is shown with its number, so a user can look it up.
  if (category == std::generic_category() || category == std::system_category()) {
    fmt::format_to(std::back_inserter(line), " (os error {})", report.error.value());
  }
  return line;
}

}  // namespace vorn
