#pragma once
// Writing a scanned tree as an ncdu JSON export, minor version 2, as ncdu 1.16 and later read
// it with `ncdu -f`.
#include <cstdint>
#include <string>

#include "data_tree.hpp"
#include "ncdu/entry.hpp"
#include "util/expected.hpp"
#include "util/fd_write.hpp"
#include "util/size.hpp"

namespace vorn::ncdu {

// Writes `[1,2,{"progname":"vorn","progver":…,"timestamp":…},root]` to `fd` through one large
// buffer, one entry a line as ncdu lays it out. The root is always a directory array; every
// other node is an array when its entry is a directory and an info object otherwise. Names are
// written as their bytes, with JSON's escapes and DEL's. Fails with the system error; what was
// written stays written.
template <Size S>
Expected<void, WriteFailure> write_export(int fd, const DataTree<ExportName, S>& tree,
                                          std::int64_t timestamp);

extern template Expected<void, WriteFailure> write_export(int, const DataTree<ExportName, Bytes>&,
                                                          std::int64_t);

}  // namespace vorn::ncdu
