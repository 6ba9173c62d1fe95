// The four distributed pipelines that measure with GetBlockSize.
#include "mpi/mpi_sub_types.hpp"

namespace vorn::mpi {
VORN_MPI_SUB_FOR_GETTER(, Bytes, GetBlockSize)
}  // namespace vorn::mpi
