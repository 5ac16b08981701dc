#include <benchmark/benchmark.h>

#include "animation/random_source.h"
#include "animation/state_update.h"
#include "saver/saver_state.h"

namespace tovarin {
namespace {

// One pass of the state update along the real path from the start, bounces
// included as they come (about one pass in 27 draws a number).
void BM_AdvancePass(benchmark::State& bench) {
  SaverState state;
  StartMotion(state);
  Pcg32Source random;
  for (auto _ : bench) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    AdvancePass(state, random);
    benchmark::DoNotOptimize(state);
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_AdvancePass);

// One pass with both coordinates held beyond a wall, so that every pass
// draws twice: the dearest pass there is.
void BM_AdvancePassBouncingTwice(benchmark::State& bench) {
  SaverState state;
  StartMotion(state);
  Pcg32Source random;
  for (auto _ : bench) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
    state.PosX = 5.0;
    state.PosY = -5.0;
    AdvancePass(state, random);
    benchmark::DoNotOptimize(state);
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_AdvancePassBouncingTwice);

}  // namespace
}  // namespace tovarin
