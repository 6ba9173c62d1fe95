#pragma once
// The requests the daemon answers, and how.
#include <fuse_lowlevel.h>

#include "client_gate.hpp"
#include "source_tree.hpp"

namespace vorn::latency_fs {

// What every request handler reaches through fuse_req_userdata.
struct Served {
  SourceTree& tree;
  ClientGate& gate;
};

// The handlers of a read-only pass-through of `Served::tree`, each request that a process
// waits for taken through `Served::gate`. Every answer says it may not be cached.
fuse_lowlevel_ops operations();

}  // namespace vorn::latency_fs
