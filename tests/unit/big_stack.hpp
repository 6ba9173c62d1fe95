#pragma once
// Runs a function on a thread with a large stack, for trees many thousands of levels deep.
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace vorn::testing {

inline void run_with_big_stack(std::function<void()> fn, std::size_t stack = std::size_t{1} << 30) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &fn) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace vorn::testing
