#pragma once
// The reporter types a run can use, and the sixteen Sub instantiations the driver chooses
// from. They are compiled once, in the sub_*.cpp files, and nowhere else.
#include "app/sub.hpp"
#include "fs_tree_builder/get_size.hpp"
#include "hardlink/aware.hpp"
#include "hardlink/ignorant.hpp"
#include "reporter/error_only_reporter.hpp"
#include "reporter/error_report.hpp"
#include "reporter/progress_and_error_reporter.hpp"

namespace vorn {

// The error callback of a run: printing or silent, chosen once at run time. It is called only
// for failures, never per entry.
using ErrorCallback = void (*)(ErrorReport);

using PlainReporter = ErrorOnlyReporter<ErrorCallback>;
template <Size S>
using ProgressReporter = ProgressAndErrorReporter<S, ErrorCallback>;

#define VORN_SUB_FOR_GETTER(EXT, S, GETTER)                          \
  EXT template struct Sub<S, GETTER, Ignorant, PlainReporter>;       \
  EXT template struct Sub<S, GETTER, Ignorant, ProgressReporter<S>>; \
  EXT template struct Sub<S, GETTER, Aware<S>, PlainReporter>;       \
  EXT template struct Sub<S, GETTER, Aware<S>, ProgressReporter<S>>;

VORN_SUB_FOR_GETTER(extern, Bytes, GetApparentSize)
VORN_SUB_FOR_GETTER(extern, Bytes, GetBlockSize)
VORN_SUB_FOR_GETTER(extern, Blocks, GetBlockCount)
VORN_SUB_FOR_GETTER(extern, Items, GetItemCount)

}  // namespace vorn
