#pragma once
// A JSON-input run: the chart drawn from a document read on standard input.
#include <string>

#include "json_data.hpp"
#include "util/bytes_format.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

// The chart of one body (rebuilt and checked, drawn as stored), then the stored summary or
// the one computed from the details, if any, with a line feed.
template <Size S>
Expected<std::string, RuntimeError> visualize_json_tree(JsonTree<S> body,
                                                        typename S::Format bytes_format,
                                                        ColumnWidthDistribution distribution,
                                                        Direction direction, BarAlignment alignment,
                                                        bool escape_control_characters);

extern template Expected<std::string, RuntimeError> visualize_json_tree<Bytes>(
    JsonTree<Bytes>, BytesFormat, ColumnWidthDistribution, Direction, BarAlignment, bool);
extern template Expected<std::string, RuntimeError> visualize_json_tree<Blocks>(
    JsonTree<Blocks>, PlainFormat, ColumnWidthDistribution, Direction, BarAlignment, bool);

// Reads the document from standard input, rebuilds and checks the tree and the summary, and
// only then writes the chart to standard output, as it is made, followed by the summary.
Expected<void, RuntimeError> run_json_input(ColumnWidthDistribution distribution,
                                            BytesFormat bytes_format, Direction direction,
                                            BarAlignment alignment, bool escape_control_characters);

}  // namespace vorn
