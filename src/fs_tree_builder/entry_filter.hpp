#pragma once
// The entry filter: what a scan leaves out.
//
// The lister asks the filter about every name as it reads a directory, before the entry's
// status is read, so a left-out directory is never opened and a left-out file never
// stat'ed: it costs one test of its name. A scan with no filter has none to ask, and the
// lister is then the same loop as before filters existed (the choice is made once per
// directory, not per name).
//
// A filter may also judge a subdirectory by what it holds: the lister then asks it once per
// subdirectory, after its status was read and before it is opened, and a left-out one is
// never opened or listed either.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::fs_scan {

class Directory;

// The directory being listed, as a filter sees it. Its path is made only when a filter
// asks for it, and then once per directory.
class ListedDirectory {
 public:
  explicit ListedDirectory(const Directory& directory) : directory_(directory) {}
  // The directory's path as error lines write it: the path argument with every name below
  // it joined on.
  std::string_view path() const;
  // The directory's own name: the last component, or the path argument for the root.
  std::string_view name() const;
  // Words a filter derives once per directory and reads for each of its names (the states its
  // patterns reach after the directory's path); empty until the filter fills them. They stay
  // while the subdirectories are listed, so that each can start from its parent's.
  std::vector<std::uint64_t>& filter_state() const;
  // The parent's filter_state(), filled when the parent was listed; null for the root.
  const std::vector<std::uint64_t>* parent_filter_state() const;

 private:
  const Directory& directory_;
  mutable std::optional<std::string> path_;
};

// A subdirectory whose status was just read, before it is opened, as a filter that looks
// into directories sees it.
class ListedSubdirectory {
 public:
  ListedSubdirectory(int parent_fd, std::string_view name) : parent_fd_(parent_fd), name_(name) {}
  // Reads up to `size` bytes from the start of the regular file `file` in this subdirectory
  // (or of the regular file a symbolic link there names; nothing else is opened); the number
  // of bytes read, or -1 when there is no such file or it cannot be read.
  long read_file_start(std::string_view file, char* buffer, std::size_t size) const;

 private:
  int parent_fd_;
  std::string_view name_;
};

class EntryFilter {
 public:
  virtual ~EntryFilter() = default;
  // Whether the path argument itself is left out; it then measures as nothing.
  virtual bool excludes_root(std::string_view root) const = 0;
  // Whether the entry `name` of `directory` is left out. Called from many workers at once.
  virtual bool excludes(const ListedDirectory& directory, std::string_view name) const = 0;
  // Whether subdirectories are judged by what they hold too (one lookup each).
  virtual bool looks_into_directories() const { return false; }
  // Whether a subdirectory that excludes() kept is left out for what it holds. Called from
  // many workers at once, only when looks_into_directories().
  virtual bool excludes_subdirectory(const ListedSubdirectory&) const { return false; }
};

}  // namespace vorn::fs_scan
