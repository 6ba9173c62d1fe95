#include "app.hpp"

namespace vorn {

Expected<void, RuntimeError> App::run() && {
  const auto distribution = args_.column_width_distribution();
  (void)distribution;
  if (args_.json_input) {
    if (!args_.files.empty()) return unexpected(RuntimeError{JsonInputArgConflict{}});
    return unexpected(RuntimeError{OtherFailure{"reading a JSON document is not built yet"}});
  }
  return unexpected(RuntimeError{OtherFailure{"scanning is not built yet"}});
}

}  // namespace vorn
