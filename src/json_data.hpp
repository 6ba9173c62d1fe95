#pragma once
// JsonData: the one document format the program writes with --json-output and reads back
// with --json-input, and its streaming writer and reader.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data_tree/reflection.hpp"
#include "hardlink/reflection_entry.hpp"
#include "hardlink/summary.hpp"
#include "util/expected.hpp"
#include "util/fd_write.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"

namespace vorn {

// The format's version; a reader accepts exactly this one.
inline constexpr std::string_view kSchemaVersion = "2026-04-02";
// The version string a run writes under "vorn".
inline constexpr std::string_view kProgramVersion = "0.23.0";

// What the document knows about hardlinks.
template <Size S>
struct JsonShared {
  std::optional<std::vector<ReflectionEntry<S>>> details;
  std::optional<Summary<S>> summary;

  // No details (absent or an empty list) and no summary (absent or all zero): not written.
  bool empty() const { return (!details || details->empty()) && (!summary || summary->empty()); }
  friend bool operator==(const JsonShared&, const JsonShared&) = default;
};

// The body of one unit: the tree with UTF-8 names and the shared part.
template <Size S>
struct JsonTree {
  Reflection<std::string, S> tree;
  JsonShared<S> shared;
  friend bool operator==(const JsonTree&, const JsonTree&) = default;
};

// "unit": "bytes", "blocks" or "items".
using JsonDataBody = std::variant<JsonTree<Bytes>, JsonTree<Blocks>, JsonTree<Items>>;

// The whole document; the schema version is implied.
struct JsonData {
  std::optional<std::string> program_version;
  JsonDataBody body;
  friend bool operator==(const JsonData&, const JsonData&) = default;
};

// Writes the compact document to `fd` through one large buffer, with no line feed after it.
// Fails with the system error's text ("Broken pipe (os error 32)") or with
// "path contains invalid UTF-8 characters"; what was written stays written.
Expected<void, std::string> write_json_document(int fd, const JsonData& data);

// Writes the document of a scanned tree straight from the tree, with this program's version,
// as write_json_document does, failing with the errno beside the text; every name must be
// valid UTF-8 (the caller has checked).
template <Size S>
Expected<void, WriteFailure> write_scan_document(int fd, const DataTree<OsStringDisplay, S>& tree,
                                                 JsonShared<S> shared);

extern template Expected<void, WriteFailure> write_scan_document(
    int, const DataTree<OsStringDisplay, Bytes>&, JsonShared<Bytes>);
extern template Expected<void, WriteFailure> write_scan_document(
    int, const DataTree<OsStringDisplay, Blocks>&, JsonShared<Blocks>);
extern template Expected<void, WriteFailure> write_scan_document(
    int, const DataTree<OsStringDisplay, Items>&, JsonShared<Items>);

// Reads exactly one document from `fd` in chunks, building the records as it goes. Errors
// about the content end with " at line L column C"; a failed read carries no place.
Expected<JsonData, std::string> read_json_document(int fd);

// A document's body read to be drawn: the tree rebuilt as it is read, in the nodes of a
// scanned tree, with the sizes as stated.
template <Size S>
struct JsonChartBody {
  DataTree<OsStringDisplay, S> tree;
  JsonShared<S> shared;
  // A node with a child larger than itself, in the words of the rebuild's check
  // (reflection::to_string of its ExcessiveChildren): such a tree must not be drawn.
  std::optional<std::string> excess;
};

using JsonChartDocument =
    std::variant<JsonChartBody<Bytes>, JsonChartBody<Blocks>, JsonChartBody<Items>>;

// Reads one document as read_json_document does, accepting and refusing the same documents
// with the same messages, but builds the tree it will draw straight away and checks every
// node against its children as it closes.
Expected<JsonChartDocument, std::string> read_json_chart_document(int fd);

}  // namespace vorn
