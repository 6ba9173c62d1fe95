// Byte formatting: one chart size text per row of a chart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "util/bytes_format.hpp"

namespace {

// The seed is fixed, so every run formats the same sizes in the same order. It must not be zero,
// because the shifts and xors would then yield zero for ever.
std::vector<std::uint64_t> sample_sizes() {
  std::vector<std::uint64_t> sizes;
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    sizes.push_back(x >> (x % 60));  // from a few bytes to exabytes
  }
  return sizes;
}

void BM_chart_text(benchmark::State& state) {
  const auto format = static_cast<vorn::BytesFormat>(state.range(0));
  const auto sizes = sample_sizes();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index from 4095 back to 0. It works because the sample count is 4096, a
    // power of two, so the two numbers must change together.
    auto text = vorn::chart_text(vorn::Bytes{sizes[i++ & 4095]}, format);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_chart_text)
    ->ArgName("format")
    ->Arg(static_cast<int>(vorn::BytesFormat::PlainNumber))
    ->Arg(static_cast<int>(vorn::BytesFormat::MetricUnits))
    ->Arg(static_cast<int>(vorn::BytesFormat::BinaryUnits));

}  // namespace
