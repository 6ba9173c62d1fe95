// The four pipelines that count entries with GetItemCount.
#include "app/sub_types.hpp"

namespace vorn {
VORN_SUB_FOR_GETTER(, Items, GetItemCount)
}  // namespace vorn
