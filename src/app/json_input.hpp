#pragma once
// A JSON-input run: the chart drawn from a document read on standard input.
#include <cstdint>
#include <limits>
#include <string>

#include "app/output_mode.hpp"
#include "json_data.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// The text after a document's chart: the stored summary, or the one computed from the
// details, with a line feed; nothing when the document has neither. A details entry with fewer
// links than paths is an error.
template <Size S>
Expected<std::string, RuntimeError> json_summary_text(JsonShared<S> shared,
                                                      typename S::Format bytes_format);

extern template Expected<std::string, RuntimeError> json_summary_text(JsonShared<Bytes>,
                                                                      BytesFormat);
extern template Expected<std::string, RuntimeError> json_summary_text(JsonShared<Blocks>,
                                                                      PlainFormat);
extern template Expected<std::string, RuntimeError> json_summary_text(JsonShared<Items>,
                                                                      BytesFormat);

// What of a document's tree is drawn: the levels down to max_depth and the nodes the ratio,
// the size threshold and the row limit keep, as in a scan's chart. The defaults draw the
// document as stored.
struct DocumentLimits {
  std::uint64_t max_depth = std::numeric_limits<std::uint64_t>::max();
  float min_ratio = 0.0f;
  std::uint64_t min_size = 0;
  std::uint64_t max_rows = 0;
};

// Reads the document from standard input, rebuilds and checks the tree and the summary, and
// only then writes the chart (followed by the summary) or the page to standard output, as it
// is made.
Expected<void, RuntimeError> run_json_input(const DrawnOutput& output,
                                            const DocumentLimits& limits = {});

}  // namespace vorn
