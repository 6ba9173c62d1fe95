// Times the scan alone (no chart): builds the tree of one path and prints its size and
// node count. Built with -DVORN_BENCH=ON (make bench) as vorn_scan_only.
// Usage: vorn_scan_only [--threads N] [--depth D] [--min-ratio R] [--sort] PATH
#include <tbb/global_control.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "data_tree/drop.hpp"
#include "data_tree/sort.hpp"
#include "fs_tree_builder.hpp"
#include "hardlink/ignorant.hpp"
#include "reporter/error_callbacks.hpp"
#include "reporter/error_only_reporter.hpp"

namespace {
template <class T>
std::size_t count_nodes(const T& t) {
  std::size_t n = 1;
  for (const auto& c : t.children()) n += count_nodes(c);
  return n;
}
}  // namespace

int run(int argc, char** argv) {
  std::size_t threads = 0;
  std::uint64_t depth = 10;
  bool sort = false;
  float min_ratio = 0.0f;
  const char* path = ".";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = std::strtoul(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--depth") && i + 1 < argc) {
      depth = std::strtoull(argv[++i], nullptr, 10);
      if (depth == 0) depth = std::numeric_limits<std::uint64_t>::max();
    } else if (!std::strcmp(argv[i], "--min-ratio") && i + 1 < argc) {
      min_ratio = std::strtof(argv[++i], nullptr);
    } else if (!std::strcmp(argv[i], "--sort")) {
      sort = true;
    } else {
      path = argv[i];
    }
  }
  std::unique_ptr<tbb::global_control> limit;
  if (threads) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  threads);
  }
  tbb::global_control stack(tbb::global_control::thread_stack_size, std::size_t{1} << 30);
  using namespace vorn;
  const Ignorant hardlinks;
  const ErrorOnlyReporter<void (*)(ErrorReport)> reporter{print_error_report};
  const auto start = std::chrono::steady_clock::now();
  const ScanOptions options{.max_depth = depth};
  auto scan = [&](auto* cull) {
    using Cull = std::remove_pointer_t<decltype(cull)>;
    return build_tree(FsTreeBuilder<Bytes, GetBlockSize, Ignorant, decltype(reporter), Cull>{
        .root = path,
        .size_getter = {},
        .hardlinks_recorder = hardlinks,
        .reporter = reporter,
        .options = options,
        .cull = cull});
  };
  // With --min-ratio the scan drops what the chart's cull would remove (the cull itself is
  // not run here, so `nodes` is what the scan left).
  CullWhileScanning<Bytes> cull(min_ratio);
  auto tree = min_ratio > 0.0f ? scan(&cull) : scan(static_cast<KeepEveryNode*>(nullptr));
  if (sort) par_sort_by(tree, LargerSizeFirst{});
  const auto end = std::chrono::steady_clock::now();
  const std::size_t nodes = count_nodes(tree);
  const auto total = tree.size().get();
  const auto freeing = std::chrono::steady_clock::now();
  par_drop(std::move(tree));
  const auto freed = std::chrono::steady_clock::now();
  std::printf("total=%llu nodes=%zu seconds=%.3f free=%.3f\n",
              static_cast<unsigned long long>(total), nodes,
              std::chrono::duration<double>(end - start).count(),
              std::chrono::duration<double>(freed - freeing).count());
  return 0;
}

// The scan runs on a thread with a 1 GiB stack, as the program's pipeline does, so that
// chains of 100,000 directories fit.
int main(int argc, char** argv) {
  struct Args {
    int argc;
    char** argv;
    int status;
  } args{argc, argv, 1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{1} << 30);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    auto* a = static_cast<Args*>(p);
    a->status = run(a->argc, a->argv);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &args) != 0) return 1;
  pthread_join(thread, nullptr);
  return args.status;
}
