#pragma once
// MpiApp: one rank's part of a distributed run, from parsed arguments to the product, which
// rank 0 writes. The run modes and their order are those of App (app.hpp).
#include "args.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn::mpi {

class MpiApp {
 public:
  // `stats`: write how the work was spread (--mpi-stats).
  MpiApp(Args args, bool stats) : args_(std::move(args)), stats_(stats) {}
  // Runs this rank's part; every rank must call it.
  Expected<void, RuntimeError> run() &&;

 private:
  Args args_;
  bool stats_;
};

}  // namespace vorn::mpi
