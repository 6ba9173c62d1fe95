#pragma once
// The colours of names, as ls gives them: from LS_COLORS, or Debian's defaults when it is unset.
//
// LS_COLORS is a list of KEY=CODES entries separated by colons: a two-letter key for a kind of
// entry (di for directories, ln links, or links whose target is missing, ex executables, pi
// pipes, so sockets, bd and cd devices, fi other files) or a pattern *SUFFIX for the names that
// end with it, and the SGR codes ls puts between its lc and rc indicators ("\033[" and "m"
// unless given) before the name; after it comes ec, or lc rs rc. As in ls, suffixes apply to
// plain files only, the last entry of a suffix wins, and a suffix of another case matches too
// when no entry gives that case. An entry that cannot be read is skipped.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_kind.hpp"

namespace vorn {

class NameColors {
 public:
  // The colours LS_COLORS gives; an unset or empty one gives the defaults.
  static NameColors from(const std::string* ls_colors);
  // Debian's defaults.
  static NameColors defaults();

  // Appends the name coloured for an entry of `kind` named `full_name` (what is shown may be cut
  // short); `orphan` for a link whose target is missing. A name without colour is appended alone.
  void append(std::string& out, std::string_view shown, std::string_view full_name, FileKind kind,
              bool orphan) const;

  // Whether links are coloured apart when their target is missing.
  bool colours_orphans() const { return !orphan_.empty(); }

 private:
  explicit NameColors(std::string_view ls_colors);
  const std::string& codes(std::string_view full_name, FileKind kind, bool orphan) const;

  std::string left_ = "\033[";
  std::string right_ = "m";
  std::string end_;  // empty: left_, reset_, right_
  std::string reset_ = "0";
  std::string by_kind_[8];  // indexed by FileKind; Plain is fi
  std::string orphan_;
  std::vector<std::pair<std::string, std::string>> suffixes_;  // in the order given
  // The suffixes by their last byte, case folded, last given first: a name is matched against
  // the few that can match it, not the hundred and fifty of the defaults.
  std::vector<std::size_t> by_last_[256];
};

}  // namespace vorn
