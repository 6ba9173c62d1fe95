#pragma once
// The steps of a run that vorn and vorn-mpi take alike: the pool size --threads asks for,
// allocation failures turned into an error, and the runs that read a document or an export
// from standard input instead of scanning.
#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>

#include "args.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// The pool size --threads asks for; nothing means the pool's own default. With `warn`, an
// automatic choice limited by a rotating disk says so on standard error.
std::optional<std::size_t> requested_threads(const Args& args, bool warn);

// Runs `work` and turns a failed allocation into a run-ending error: a hostile width or a
// document with enormous names can ask for more memory than there is, and that must end
// with a message, not an abort.
template <class F>
Expected<void, RuntimeError> without_allocation_failure(F&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return unexpected(RuntimeError{OtherFailure{"Out of memory"}});
}

// Whether the run reads standard input (--json-input or --ncdu-input) instead of scanning.
inline bool reads_input(const Args& args) {
  return args.json_input || args.ncdu_input;
}

// The whole run of --json-input or --ncdu-input: the document or export read from standard
// input and drawn. Path arguments beside it are refused.
Expected<void, RuntimeError> run_input(const Args& args);

}  // namespace vorn
