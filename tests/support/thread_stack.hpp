#pragma once
// Test bodies that follow a deep tree run where the program runs its work: on a thread of
// their own with a large stack (app/large_stack.hpp).
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <thread>

#include "app/large_stack.hpp"

namespace vorn::test {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it. When no such
// thread can be made the test fails and `body` does not run, since on the caller's stack it
// would not check what it was written for.
inline void run_on_thread(const std::function<void()>& body,
                          std::size_t stack_bytes = kLargeStackBytes) {
  const auto caller = std::this_thread::get_id();
  bool ran = false;
  run_with_large_stack(
      [&] {
        // The program's fallback: the work runs on the calling thread.
        if (std::this_thread::get_id() == caller) return;
        ran = true;
        body();
      },
      stack_bytes);
  if (!ran) ADD_FAILURE() << "no thread with a stack of " << stack_bytes << " bytes could be made";
}

}  // namespace vorn::test
