// The two export pipelines, one per reporter.
#include "app/export_scan.hpp"

namespace vorn {
template struct ExportScan<PlainReporter>;
template struct ExportScan<ProgressReporter<Bytes>>;
}  // namespace vorn
