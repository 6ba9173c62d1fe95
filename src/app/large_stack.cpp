/*
 * Hands the work by address to a pthread created with an enlarged stack; the closing join keeps
 * that borrowed address valid until the thread has finished.
 */
#include "app/large_stack.hpp"

#include <pthread.h>

namespace vorn {
namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

void run_with_large_stack(const std::function<void()>& work, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    // The chain stops at the first failure, so `started` stays true only when a thread exists to
    // be joined.
    started =
        pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
        pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    work();
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace vorn
