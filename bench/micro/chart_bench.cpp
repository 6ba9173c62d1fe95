// Chart rendering of a whole tree (every node a row), by tree size: the time per row
// should stay flat as the tree grows.
#include <benchmark/benchmark.h>

#include "synthetic_tree.hpp"
#include "visualizer.hpp"

namespace {

using namespace vorn;

void BM_chart_text(benchmark::State& state) {
  const auto tree = bench::SyntheticTree().make(static_cast<std::size_t>(state.range(0)));
  const Visualizer<OsStringDisplay, Bytes> visualizer{
      ColumnWidthDistribution{ColumnWidthDistribution::Total{150}}, tree, Direction::BottomUp,
      BarAlignment::Left, BytesFormat::MetricUnits};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = visualizer.text();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_chart_text)
    ->ArgName("rows")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
