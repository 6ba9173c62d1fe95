// The four distributed pipelines that measure with GetItemCount.
#include "mpi/mpi_sub_types.hpp"

namespace vorn::mpi {
VORN_MPI_SUB_FOR_GETTER(, Items, GetItemCount)
}  // namespace vorn::mpi
