#pragma once
// One failed filesystem operation met while scanning.
#include <string>
#include <string_view>
#include <system_error>

namespace vorn {

enum class Operation { SymlinkMetadata, ReadDirectory, AccessEntry };

// "symlink_metadata", "read_dir" or "access entry".
std::string_view operation_text(Operation op);

struct ErrorReport {
  Operation operation;
  // Borrowed from the scan: valid only during the call that delivers the report.
  std::string_view path;
  std::error_code error;
};

// "[error] {operation} {quoted path}: {system message} (os error N)".
std::string error_line(const ErrorReport& report);

}  // namespace vorn
