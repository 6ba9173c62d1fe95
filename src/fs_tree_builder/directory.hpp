#pragma once
// One opened and listed directory, as the scan keeps it while its children are built.
//
// A directory is opened relative to its parent's descriptor and listed with one large
// getdents64 buffer; every entry is then read with one fstatat relative to the same
// descriptor. Nothing is ever looked up by a full path, so depth is not bounded by
// PATH_MAX. The names of all entries share one buffer, and full paths are made only when
// an error line or a hardlink record needs one, by walking the parent chain.
//
// The descriptor is needed only until every subdirectory has opened itself: a countdown
// of those openings closes it at the last one, so the number of descriptors held grows
// with the number of directories being worked on, not with the size of the tree.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "get_size.hpp"

namespace vorn::fs_scan {

// One listed entry: where its name lies in the shared buffer and its status, or the
// error number of reading its status.
struct Entry {
  std::uint32_t name_offset = 0;
  std::uint32_t name_length = 0;
  int error = 0;
  Metadata metadata;
};

class Directory {
 public:
  // `name` must outlive the directory (the parent's name buffer, or the root path).
  Directory(const Directory* parent, std::string_view name) : parent_(parent), name_(name) {}
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  const Directory* parent() const { return parent_; }
  std::string_view name() const { return name_; }
  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t i) const { return entries_[i]; }
  std::string_view entry_name(std::size_t i) const {
    return {names_.data() + entries_[i].name_offset, entries_[i].name_length};
  }
  // The NUL-terminated name, for system calls.
  const char* entry_c_name(std::size_t i) const { return names_.data() + entries_[i].name_offset; }
  int fd() const { return fd_; }

  // Called once by every subdirectory entry after it tried to open itself; the last call
  // closes this directory's descriptor.
  void release_opening() const;

  // The full path of this directory: the root path with every name below it joined on.
  std::string path() const;

 private:
  friend struct Lister;
  const Directory* parent_;
  std::string_view name_;
  int fd_ = -1;
  mutable std::atomic<std::size_t> pending_openings_{0};
  std::string names_;
  std::vector<Entry> entries_;
};

// The outcome of opening and listing one directory.
struct Listing {
  std::unique_ptr<Directory> directory;  // null when it could not be opened
  int open_error = 0;                    // errno of the failed opening
  int list_error = 0;                    // errno of a failure while reading the listing
};

// Opens `name` relative to `parent` (relative to the working directory for the root, with
// `parent` null), lists it and reads the status of every entry.
Listing open_and_list(const Directory* parent, std::string_view name, const char* c_name);

// Reads the status of a path without following a final symbolic link; 0 or an errno.
int read_metadata(const char* path, Metadata& out);

// The parent path with `name` appended as one more component: "." gives "./name", "/"
// gives "/name", "dir/" gives "dir/name", "" gives "name".
std::string join_path(std::string_view parent, std::string_view name);

// join_path of a directory's full path and one more name.
std::string path_below(const Directory* parent, std::string_view name);

}  // namespace vorn::fs_scan
