#pragma once
// Runs a function on a thread with a very large stack. The recursive tree passes follow the
// directory depth, and a hostile tree can be 100 000 levels deep; reserving address space is
// cheap, since pages are only committed when touched.
#include <cstddef>
#include <functional>

namespace vorn {

// Stack reserved for the main work and for every pool worker.
inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. Falls back to
// running on the calling thread when no such thread can be made.
void run_with_large_stack(const std::function<void()>& work,
                          std::size_t stack_bytes = kLargeStackBytes);

}  // namespace vorn
