// The four distributed pipelines that measure with GetBlockCount.
#include "mpi/mpi_sub_types.hpp"

namespace vorn::mpi {
VORN_MPI_SUB_FOR_GETTER(, Blocks, GetBlockCount)
}  // namespace vorn::mpi
