// The four pipelines that measure with GetApparentSize.
#include "app/sub_types.hpp"

namespace vorn {
VORN_SUB_FOR_GETTER(, Bytes, GetApparentSize)
}  // namespace vorn
