#pragma once
// A JSON-input run: the chart drawn from a document read on standard input.
#include <string>

#include "app/output_mode.hpp"
#include "data_tree.hpp"
#include "json_data.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// A document's body made ready to draw: the rebuilt, checked tree and the text that follows
// the chart (the stored summary, or the one computed from the details, with a line feed;
// nothing when the document has neither).
template <Size S>
struct JsonChart {
  DataTree<std::string, S> tree;
  std::string summary;
};

// Rebuilds and checks the tree and the summary of one body; the chart is drawn as stored.
template <Size S>
Expected<JsonChart<S>, RuntimeError> prepare_json_chart(JsonTree<S> body,
                                                        typename S::Format bytes_format);

extern template Expected<JsonChart<Bytes>, RuntimeError> prepare_json_chart(JsonTree<Bytes>,
                                                                            BytesFormat);
extern template Expected<JsonChart<Blocks>, RuntimeError> prepare_json_chart(JsonTree<Blocks>,
                                                                             PlainFormat);
extern template Expected<JsonChart<Items>, RuntimeError> prepare_json_chart(JsonTree<Items>,
                                                                            BytesFormat);

// Reads the document from standard input, rebuilds and checks the tree and the summary, and
// only then writes the chart to standard output, as it is made, followed by the summary.
Expected<void, RuntimeError> run_json_input(const ChartOutput& chart);

}  // namespace vorn
