#pragma once
// One failed filesystem operation met while scanning.
#include <string>
#include <string_view>
#include <system_error>

namespace vorn {

// EnterDirectory: a directory not entered because it is one of its own ancestors (a bind
// mount of the ancestor met again below it).
enum class Operation { SymlinkMetadata, ReadDirectory, AccessEntry, EnterDirectory };

// "symlink_metadata", "read_dir", "access entry" or "enter_dir".
std::string_view operation_text(Operation op);

struct ErrorReport {
  Operation operation;
  // Borrowed from the scan: valid only during the call that delivers the report.
  std::string_view path;
  std::error_code error;
  // For EnterDirectory, the ancestor's path, borrowed like `path`; `error` is then unused.
  std::string_view ancestor = {};
};

// "[error] {operation} {quoted path}: {system message} (os error N)"; for EnterDirectory
// "[error] enter_dir {quoted path}: directory cycle, the same directory as {quoted ancestor}".
std::string error_line(const ErrorReport& report);

}  // namespace vorn
