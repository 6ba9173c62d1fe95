// The two distributed export pipelines, one per reporter.
#include "mpi/mpi_export_scan.hpp"

namespace vorn::mpi {
template struct MpiExportScan<PlainReporter>;
template struct MpiExportScan<ProgressReporter<Bytes>>;
}  // namespace vorn::mpi
