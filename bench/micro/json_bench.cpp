// JSON document writing and reading of a synthetic tree, through a temporary file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "data_tree/reflection.hpp"
#include "json_data.hpp"
#include "synthetic_tree.hpp"

namespace {

using namespace vorn;

// Takes the tree through the reflection and the name conversion, as `BM_tree_to_json` does under
// the clock. A failed conversion aborts, since there is no benchmark state here to report it to.
JsonData sample_document(std::size_t nodes) {
  auto tree = bench::SyntheticTree().make(nodes);
  auto converted = par_convert_names_to_utf8(into_reflection(std::move(tree)));
  if (!converted) std::abort();
  return JsonData{std::string(kProgramVersion), JsonTree<Bytes>{std::move(*converted), {}}};
}

// The process id keeps concurrent runs apart. Within one process the name is the same for every
// benchmark, so each removes its file when done.
std::string temporary_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/vorn_micro_bench_" + std::to_string(::getpid()) +
         ".json";
}

// The document is built once, before the loop; opening, writing and closing the file are all
// timed.
void BM_write_json_document(benchmark::State& state) {
  const auto data = sample_document(static_cast<std::size_t>(state.range(0)));
  const auto path = temporary_path();
  for (auto _ : state) {
    // Truncating makes each iteration write from an empty file, so the size read after the loop is
    // that of one document.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || !write_json_document(fd, data)) state.SkipWithError("write failed");
    ::close(fd);
  }
  // Zeroed, so a failed stat reports no bytes instead of a random count.
  struct stat st {};
  ::stat(path.c_str(), &st);
  ::unlink(path.c_str());
  // An item is one node, so the rate reads as nodes per second and can be compared between tree
  // sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * st.st_size);
}
BENCHMARK(BM_write_json_document)
    ->ArgName("nodes")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// A document of `nodes` nodes written to a file, then read back by `read` each iteration:
// the records (read_json_document) or, for a chart, the tree built as it is read
// (read_json_chart_document).
template <auto read>
void read_document(benchmark::State& state) {
  const auto path = temporary_path();
  {
    // The inner scope frees the source document before the timed reads start, so it does not sit
    // in memory beside the trees being read.
    const auto data = sample_document(static_cast<std::size_t>(state.range(0)));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // An error set before the loop keeps the loop from running at all.
    if (fd < 0 || !write_json_document(fd, data)) state.SkipWithError("write failed");
    ::close(fd);
  }
  struct stat st {};
  ::stat(path.c_str(), &st);
  for (auto _ : state) {
    // A fresh descriptor starts at offset 0, so each iteration reads the whole file.
    const int fd = ::open(path.c_str(), O_RDONLY);
    auto back = read(fd);
    ::close(fd);
    if (!back) state.SkipWithError(back.error().c_str());
    // `back` is destroyed at the end of each iteration, so freeing what was read is part of the
    // measured time.
    benchmark::DoNotOptimize(back);
  }
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * st.st_size);
}

void BM_read_json_document(benchmark::State& state) {
  // A lambda without captures can be a template argument, so the reader is fixed at compile time.
  read_document<[](int fd) { return read_json_document(fd); }>(state);
}
BENCHMARK(BM_read_json_document)
    ->ArgName("nodes")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_read_json_chart_document(benchmark::State& state) {
  read_document<[](int fd) { return read_json_chart_document(fd); }>(state);
}
BENCHMARK(BM_read_json_chart_document)
    ->ArgName("nodes")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// A scanned tree's document written straight from the tree, to /dev/null.
void BM_write_scan_document(benchmark::State& state) {
  const auto tree = bench::SyntheticTree().make(static_cast<std::size_t>(state.range(0)));
  // /dev/null discards the data, which leaves the cost of storing a file out of the result. No
  // byte rate is set, as there is no file to take a size from.
  const int fd = ::open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    if (!write_scan_document(fd, tree, JsonShared<Bytes>{})) state.SkipWithError("write failed");
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Real time is used because the default, the CPU time of the benchmark's own thread, would miss
// work done on other threads.
BENCHMARK(BM_write_scan_document)
    ->ArgName("nodes")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Scan tree to written document: the reflection, the UTF-8 check of every name and the writer.
void BM_tree_to_json(benchmark::State& state) {
  const auto path = temporary_path();
  for (auto _ : state) {
    // The conversion consumes the tree, so each iteration needs a new one; building it and opening
    // the file stay off the clock.
    state.PauseTiming();
    auto tree = bench::SyntheticTree().make(static_cast<std::size_t>(state.range(0)));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    state.ResumeTiming();
    auto converted = par_convert_names_to_utf8(into_reflection(std::move(tree)));
    if (!converted) std::abort();
    const JsonData data{std::string(kProgramVersion), JsonTree<Bytes>{std::move(*converted), {}}};
    if (fd < 0 || !write_json_document(fd, data)) state.SkipWithError("write failed");
    ::close(fd);
  }
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_tree_to_json)->ArgName("nodes")->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
