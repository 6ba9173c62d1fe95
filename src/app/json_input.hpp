#pragma once
// A JSON-input run: the chart drawn from a document read on standard input.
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

// Reads the document from standard input, rebuilds and checks the tree and the summary, and
// only then writes the chart (followed by the summary) or the page to standard output, as it
// is made.
Expected<void, RuntimeError> run_json_input(const DrawnOutput& output);

}  // namespace vorn
