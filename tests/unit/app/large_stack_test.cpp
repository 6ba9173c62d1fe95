/*
 * Checks that run_with_large_stack runs its work on a new thread with the stack asked for, or on
 * the caller when no thread can be made, and that run_on_thread turns this fallback into a test
 * failure.
 */
#include "app/large_stack.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <thread>

#include "support/thread_stack.hpp"

namespace vorn {
namespace {

// More than the address space holds: no thread can be made with it.
constexpr std::size_t kImpossibleStack = std::size_t{1} << 62;

// The stack size of the calling thread.
std::size_t own_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
  // A size of 0 makes the comparison in the test fail rather than pass unnoticed.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(LargeStack, WorkRunsOnAThreadWithTheStackAskedFor) {
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  std::size_t stack = 0;
  run_with_large_stack([&] {
    elsewhere = std::this_thread::get_id() != caller;
    stack = own_stack_size();
  });
  EXPECT_TRUE(elsewhere);
  EXPECT_GE(stack, kLargeStackBytes);
}

TEST(LargeStack, WithoutAThreadTheWorkRunsOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  bool here = false;
  run_with_large_stack([&] { here = std::this_thread::get_id() == caller; }, kImpossibleStack);
  EXPECT_TRUE(here);
}

TEST(LargeStack, TestBodyWithoutItsThreadFailsTheTestAndDoesNotRun) {
  bool ran = false;
  // The macro catches the failure and passes only if exactly one is reported with this text.
  EXPECT_NONFATAL_FAILURE(test::run_on_thread([&] { ran = true; }, kImpossibleStack),
                          "could be made");
  EXPECT_FALSE(ran);
  // The same body does run with the default stack.
  test::run_on_thread([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vorn
