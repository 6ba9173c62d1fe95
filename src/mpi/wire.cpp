/*
 * Reports an unreadable message on standard error, then aborts without running any destructors.
 */
#include "mpi/wire.hpp"

#include <unistd.h>

#include <cstdlib>

#include "util/fd_write.hpp"

namespace vorn::mpi {

void malformed_message() {
  write_all(STDERR_FILENO, "[error] vorn-mpi: a rank received a message that does not read back\n");
  std::abort();
}

}  // namespace vorn::mpi
