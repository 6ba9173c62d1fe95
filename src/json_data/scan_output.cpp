#include "json_data/scan_output.hpp"

#include <unistd.h>

#include "data_tree/reflection.hpp"
#include "json_data.hpp"
#include "util/utf8.hpp"

namespace vorn {

template <Size S>
Expected<void, RuntimeError> write_scan_json(DataTree<OsStringDisplay, S> tree,
                                             std::optional<std::vector<ReflectionEntry<S>>> details,
                                             std::optional<Summary<S>> summary) {
  auto converted = par_convert_names_to_utf8(into_reflection(std::move(tree)));
  if (!converted) {
    return unexpected(
        RuntimeError{OtherFailure{"Failed to convert all names from raw string to UTF-8: " +
                                  quoted(converted.error().bytes())}});
  }
  JsonData data{
      std::string(kProgramVersion),
      JsonTree<S>{std::move(*converted), JsonShared<S>{std::move(details), std::move(summary)}}};
  if (auto written = write_json_document(STDOUT_FILENO, data); !written) {
    return unexpected(RuntimeError{SerializationFailure{std::move(written.error())}});
  }
  return {};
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
