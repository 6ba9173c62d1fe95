// The four pipelines that measure with GetBlockCount.
#include "app/sub_types.hpp"

namespace vorn {
VORN_SUB_FOR_GETTER(, Blocks, GetBlockCount)
}  // namespace vorn
