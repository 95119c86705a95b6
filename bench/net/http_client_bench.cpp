// What HttpClient::Poll() costs in a frame with nothing in flight: it runs every frame.
#include <benchmark/benchmark.h>

#include "engine/net/http_client.h"

namespace {

void BM_PollIdle(benchmark::State& state) {
    engine::HttpClient client;
    for (auto _ : state) {
        client.Poll();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PollIdle)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
