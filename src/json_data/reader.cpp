#include "json_data.hpp"

namespace vorn {
Expected<JsonData, std::string> read_json_document(int) {
  return unexpected(std::string("not built yet"));
}
}  // namespace vorn
