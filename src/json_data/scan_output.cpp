// The JSON output of a scan, written straight from the tree.
//
// The document needs every name as UTF-8 and must not be started when one is not. Mirroring
// the tree into a document tree of strings first (the reflection) would hold each node twice
// over at the moment of the copy: 64 bytes a node for the strings and their lists beside the
// 32 of the node. So the names are checked in place, in parallel, and the writer walks the
// tree itself. On the 1M-entry tree the whole-tree document's peak went from 97 MiB to the
// tree alone.
#include "json_data/scan_output.hpp"

#include <tbb/parallel_for.h>
#include <unistd.h>

#include <atomic>

#include "data_tree/drop.hpp"
#include "json_data.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

// Stores into `found` some name of the subtree's children that is not valid UTF-8, if one is
// and none was found elsewhere first. A single child is followed in a loop.
template <Size S>
void find_invalid_below(const DataTree<OsStringDisplay, S>& start,
                        std::atomic<const OsStringDisplay*>& found) {
  const DataTree<OsStringDisplay, S>* node = &start;
  while (node->children().size() == 1) {
    const auto& only = node->children().front();
    if (!is_valid_utf8(only.name().bytes())) {
      found.store(&only.name(), std::memory_order_relaxed);
      return;
    }
    node = &only;
  }
  const auto& children = node->children();
  if (children.empty()) return;
  tbb::parallel_for(std::size_t{0}, children.size(), [&](std::size_t i) {
    if (found.load(std::memory_order_relaxed) != nullptr) return;
    const auto& child = children[i];
    if (!is_valid_utf8(child.name().bytes())) {
      found.store(&child.name(), std::memory_order_relaxed);
      return;
    }
    find_invalid_below(child, found);
  });
}

template <Size S>
const OsStringDisplay* find_invalid_name(const DataTree<OsStringDisplay, S>& tree) {
  if (!is_valid_utf8(tree.name().bytes())) return &tree.name();
  std::atomic<const OsStringDisplay*> found{nullptr};
  find_invalid_below(tree, found);
  return found.load();
}

}  // namespace

template <Size S>
Expected<void, RuntimeError> write_scan_json(DataTree<OsStringDisplay, S> tree,
                                             std::optional<std::vector<ReflectionEntry<S>>> details,
                                             std::optional<Summary<S>> summary) {
  if (const OsStringDisplay* name = find_invalid_name(tree)) {
    return unexpected(RuntimeError{OtherFailure{
        "Failed to convert all names from raw string to UTF-8: " + quoted(name->bytes())}});
  }
  auto written = write_scan_document(
      STDOUT_FILENO, tree,
      JsonShared<S>{.details = std::move(details), .summary = std::move(summary)});
  par_drop(std::move(tree));
  return product_written(std::move(written));
}

template Expected<void, RuntimeError> write_scan_json<Bytes>(
    DataTree<OsStringDisplay, Bytes>, std::optional<std::vector<ReflectionEntry<Bytes>>>,
    std::optional<Summary<Bytes>>);
template Expected<void, RuntimeError> write_scan_json<Blocks>(
    DataTree<OsStringDisplay, Blocks>, std::optional<std::vector<ReflectionEntry<Blocks>>>,
    std::optional<Summary<Blocks>>);
template Expected<void, RuntimeError> write_scan_json<Items>(
    DataTree<OsStringDisplay, Items>, std::optional<std::vector<ReflectionEntry<Items>>>,
    std::optional<Summary<Items>>);

}  // namespace vorn
