#pragma once
// The errors that end a run. Each carries its own description; main prints
// "[error] " + to_string(e) and exits with exit_status(e).
#include <string>
#include <variant>

#include "util/expected.hpp"
#include "util/fd_write.hpp"

namespace vorn {

// Writing the JSON document failed (exit status 2).
struct SerializationFailure {
  std::string message;
};
// The JSON document on standard input could not be read (exit status 3).
struct DeserializationFailure {
  std::string message;
};
// Path arguments were given together with an option that reads the tree from standard input,
// --json-input or --ncdu-input (exit status 4).
struct JsonInputArgConflict {
  const char* option = "--json-input";
};
// The tree read from JSON breaks the size invariant (exit status 5).
struct InvalidInputReflection {
  std::string message;
};
// Any other run-ending failure (a failed chart write, a name JSON cannot carry, a
// thread that cannot start, an impossible hardlink record): exit status 1.
struct OtherFailure {
  std::string message;
};

using RuntimeError = std::variant<SerializationFailure, DeserializationFailure,
                                  JsonInputArgConflict, InvalidInputReflection, OtherFailure>;

// The display text, without the "[error] " prefix.
std::string to_string(const RuntimeError& e);

// The four named failures exit with their position plus 2; OtherFailure with 1.
int exit_status(const RuntimeError& e);

// How a run ends after writing a document or an export: a reader that went away (EPIPE, as with
// `vorn --json-output | head -c 100`) ends it quietly, as it ends a chart; any other failed
// write (a full disk, a closed descriptor) is a SerializationFailure.
Expected<void, RuntimeError> product_written(Expected<void, WriteFailure> written);

}  // namespace vorn
