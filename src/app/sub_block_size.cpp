// The four pipelines that measure with GetBlockSize.
#include "app/sub_types.hpp"

namespace vorn {
VORN_SUB_FOR_GETTER(, Bytes, GetBlockSize)
}  // namespace vorn
