#pragma once
// The entry filter: what a scan leaves out.
//
// The lister asks the filter about every name as it reads a directory, before the entry's
// status is read, so a left-out directory is never opened and a left-out file never
// stat'ed: it costs one test of its name. A scan with no filter has none to ask, and the
// lister is then the same loop as before filters existed (the choice is made once per
// directory, not per name).
#include <optional>
#include <string>
#include <string_view>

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

 private:
  const Directory& directory_;
  mutable std::optional<std::string> path_;
};

class EntryFilter {
 public:
  virtual ~EntryFilter() = default;
  // Whether the path argument itself is left out; it then measures as nothing.
  virtual bool excludes_root(std::string_view root) const = 0;
  // Whether the entry `name` of `directory` is left out. Called from many workers at once.
  virtual bool excludes(const ListedDirectory& directory, std::string_view name) const = 0;
};

}  // namespace vorn::fs_scan
