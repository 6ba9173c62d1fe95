#pragma once
// Exclusion patterns matched as GNU du matches its --exclude: against an entry's path (the
// argument as given, joined with the names below it) and against every part of that path
// that starts after a `/` (but not after a `/` that another one follows).
//
// Most patterns cannot match a `/` past their leading stars (`node_modules`, `*.o`, `.git`):
// for an entry below an argument they then match some part of its path exactly when they
// match its name, and they are matched against the name alone. The others (`build/gen`,
// `/abs/path/x`, `tmp*`) need the path: the directory's path is run through them once,
// with a fresh start after every `/`, and each name goes on from the states it left.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exclusion/glob.hpp"

namespace vorn::exclusion {

class PathPatterns {
 public:
  explicit PathPatterns(const std::vector<std::string>& patterns);

  bool empty() const {
    return names_.empty() && suffixes_.empty() && name_globs_.empty() && path_globs_.empty();
  }
  // Whether matching an entry needs the states of its directory's path.
  bool needs_paths() const { return !path_globs_.empty(); }

  // Whether a path argument is matched, whole or in a part after a `/`.
  bool matches_path(std::string_view path) const;
  // Fills `states` for the entries of `directory` (its path as error lines write it).
  void enter_directory(std::string_view directory, std::vector<std::uint64_t>& states) const;
  // The same for the subdirectory `name` of the directory that left `parent`: the path is
  // not read again, only the name.
  void enter_subdirectory(const std::vector<std::uint64_t>& parent, std::string_view name,
                          std::vector<std::uint64_t>& states) const;
  // Whether the entry `name` of the directory that left `states` is matched.
  bool matches_entry(const std::vector<std::uint64_t>& states, std::string_view name) const;
  // matches_entry when no pattern needs paths.
  bool matches_name(std::string_view name) const;

 private:
  // Patterns of names with no wildcard, and `*` followed by none: a comparison each.
  std::vector<std::string> names_;
  std::vector<std::string> suffixes_;
  std::vector<Glob> name_globs_;
  std::vector<Glob> path_globs_;
  std::vector<std::size_t> offsets_;  // where each path glob's states begin
  std::size_t state_words_ = 0;
};

}  // namespace vorn::exclusion
