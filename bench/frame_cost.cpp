// What the module costs the host, measured through the exports of the built
// module: Elapse for trains of 1, 2 and 4 units in three states, each beacon,
// key and lever call, and Load with Initialize.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "harness/journey.h"
#include "harness/private_module.h"
#include "harness/scenes.h"

namespace {

using scenes::Scene;

void elapse(benchmark::State& state, Scene scene)
{
    PrivateModule module("bench");
    journey::loadBuiltModule(module, static_cast<int32_t>(state.range(0)));
    scenes::Run run(module, scene);
    for (auto _ : state)
        benchmark::DoNotOptimize(run.next());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// On a shared machine the fastest repetition is the nearest to the frame's own
// cost; the median is what the targets are set for.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Trains of 1, 2 and 4 units.
void unitCounts(benchmark::internal::Benchmark* benchmark)
{
    // The warm-up lets the core reach its working clock before the first repetition.
    benchmark->ArgName("units")->Arg(1)->Arg(2)->Arg(4)->MinWarmUpTime(0.2)->ComputeStatistics("min", fastest);
}

BENCHMARK_CAPTURE(elapse, Steady, Scene::Steady)->Apply(unitCounts);
BENCHMARK_CAPTURE(elapse, Changeover, Scene::Changeover)->Apply(unitCounts);
BENCHMARK_CAPTURE(elapse, DeadSection, Scene::DeadSection)->Apply(unitCounts);

// A running four-unit train, powered, so that a wayside command is taken.
struct RunningTrain {
    PrivateModule module{"bench"};
    RunningTrain()
    {
        journey::loadBuiltModule(module, 4);
        module.start();
        journey::driverReady(module.exports(), module.panel.data());
        for (int32_t frame = 0; frame < 100; ++frame)
            module.frame(journey::frameState(frame));
    }
};

void beacon(benchmark::State& state)
{
    RunningTrain train;
    const BeaconReport report{static_cast<int32_t>(state.range(0)), 0, 0, static_cast<int32_t>(state.range(1))};
    for (auto _ : state)
        train.module.exports().SetBeaconData(report);
}
BENCHMARK(beacon)
    ->ArgNames({"type", "payload"})
    ->Args({701, 0})
    ->Args({702, 1500})
    ->Args({703, 1})
    ->Args({704, 0})
    ->Args({705, 0});

void key(benchmark::State& state)
{
    RunningTrain train;
    const auto call = state.range(0) == 0 ? train.module.exports().KeyDown : train.module.exports().KeyUp;
    const int32_t number = static_cast<int32_t>(state.range(1));
    for (auto _ : state)
        call(number);
}
// Direction 0 is KeyDown, 1 KeyUp.
BENCHMARK(key)->ArgNames({"up", "key"})->Args({0, 7})->Args({1, 7})->Args({0, 8})->Args({1, 8})->Args({0, 9});

void lever(benchmark::State& state)
{
    RunningTrain train;
    const PluginExports& host = train.module.exports();
    const auto call = state.range(0) == 0 ? host.SetPower : state.range(0) == 1 ? host.SetBrake : host.SetReverser;
    for (auto _ : state)
        call(1);
}
// 0 SetPower, 1 SetBrake, 2 SetReverser.
BENCHMARK(lever)->ArgName("lever")->Arg(0)->Arg(1)->Arg(2);

void loadAndInitialize(benchmark::State& state)
{
    PrivateModule module("bench");
    journey::loadBuiltModule(module, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        module.exports().Load();
        module.exports().Initialize();
    }
}
BENCHMARK(loadAndInitialize)->ArgName("units")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
