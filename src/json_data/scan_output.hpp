#pragma once
// The JSON output of a scan: the final tree and the shared part as one document on
// standard output.
#include <optional>
#include <vector>

#include "data_tree.hpp"
#include "hardlink/reflection_entry.hpp"
#include "hardlink/summary.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"
#include "util/size.hpp"

namespace vorn {

// Checks that every name is UTF-8 (a name that is not: OtherFailure, nothing written) and
// writes the document to standard output (a failed write: SerializationFailure).
template <Size S>
Expected<void, RuntimeError> write_scan_json(DataTree<OsStringDisplay, S> tree,
                                             std::optional<std::vector<ReflectionEntry<S>>> details,
                                             std::optional<Summary<S>> summary);

extern template Expected<void, RuntimeError> write_scan_json<Bytes>(
    DataTree<OsStringDisplay, Bytes>, std::optional<std::vector<ReflectionEntry<Bytes>>>,
    std::optional<Summary<Bytes>>);
extern template Expected<void, RuntimeError> write_scan_json<Blocks>(
    DataTree<OsStringDisplay, Blocks>, std::optional<std::vector<ReflectionEntry<Blocks>>>,
    std::optional<Summary<Blocks>>);
extern template Expected<void, RuntimeError> write_scan_json<Items>(
    DataTree<OsStringDisplay, Items>, std::optional<std::vector<ReflectionEntry<Items>>>,
    std::optional<Summary<Items>>);

}  // namespace vorn
