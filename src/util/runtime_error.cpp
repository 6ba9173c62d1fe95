/*
 * Maps a run-ending error to its text and exit status, and a write's outcome to success or such an
 * error.
 */
#include "util/runtime_error.hpp"

#include <cerrno>

namespace vorn {
namespace {
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::string to_string(const RuntimeError& e) {
  return std::visit(
      Overloaded{
          [](const SerializationFailure& f) { return "SerializationFailure: " + f.message; },
          [](const DeserializationFailure& f) { return "DeserializationFailure: " + f.message; },
          [](const JsonInputArgConflict& f) {
            // Two C strings cannot be joined with +.
            return std::string("JsonInputArgConflict: Arguments exist alongside ") + f.option;
          },
          [](const InvalidInputReflection& f) { return "InvalidInputReflection: " + f.message; },
          [](const OtherFailure& f) { return f.message; },
      },
      e);
}

Expected<void, RuntimeError> product_written(Expected<void, WriteFailure> written) {
  // A WriteFailure with error 0 is not EPIPE, so it is reported too.
  if (written || written.error().error == EPIPE) return {};
  return unexpected(RuntimeError{SerializationFailure{std::move(written.error().message)}});
}

int exit_status(const RuntimeError& e) {
  if (std::holds_alternative<OtherFailure>(e)) return 1;
  // The index follows the variant's order: JsonInputArgConflict, at index 2, gives 4, and
  // reordering the alternatives would change the statuses.
  return static_cast<int>(e.index()) + 2;
}

}  // namespace vorn
