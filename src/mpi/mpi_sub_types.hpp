#pragma once
// The reporter types of a distributed run and the sixteen MpiSub instantiations, compiled
// once, in the mpi_sub_*.cpp files.
#include "app/sub_types.hpp"
#include "mpi/mpi_sub.hpp"

namespace vorn::mpi {

#define VORN_MPI_SUB_FOR_GETTER(EXT, S, GETTER)                         \
  EXT template struct MpiSub<S, GETTER, Ignorant, PlainReporter>;       \
  EXT template struct MpiSub<S, GETTER, Ignorant, ProgressReporter<S>>; \
  EXT template struct MpiSub<S, GETTER, Aware<S>, PlainReporter>;       \
  EXT template struct MpiSub<S, GETTER, Aware<S>, ProgressReporter<S>>;

VORN_MPI_SUB_FOR_GETTER(extern, Bytes, GetApparentSize)
VORN_MPI_SUB_FOR_GETTER(extern, Bytes, GetBlockSize)
VORN_MPI_SUB_FOR_GETTER(extern, Blocks, GetBlockCount)
VORN_MPI_SUB_FOR_GETTER(extern, Items, GetItemCount)

}  // namespace vorn::mpi
