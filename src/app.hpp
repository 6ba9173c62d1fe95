#pragma once
// App: one run of the program, from parsed arguments to its product on standard output.
#include "args.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

class App {
 public:
  explicit App(Args args) : args_(std::move(args)) {}
  // Chooses the run mode, fixes every per-run choice once and runs it.
  Expected<void, RuntimeError> run() &&;

 private:
  Args args_;
};

}  // namespace vorn
