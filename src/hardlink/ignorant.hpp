#pragma once
// The hardlinks handler of a run that counts every link: it records nothing.
#include "fs_tree_builder/get_size.hpp"

namespace vorn {

struct Ignorant {
  // Called by the scanner for every non-directory it could read; does nothing.
  // `path` is a callable giving the entry's full path; it is never called here.
  template <class S, class Report, class PathFn>
  void record(const Metadata&, S, const Report&, const PathFn&) const noexcept {}
};

}  // namespace vorn
