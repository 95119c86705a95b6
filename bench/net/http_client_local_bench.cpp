// Five GETs in flight at once against a scripted server on 127.0.0.1, answering about 3 KB of
// JSON each: the wall starts five picture downloads together in the same way.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/net/http_client.h"
#include "tests/support/scripted_http_server.h"

namespace {

using namespace std::chrono_literals;

void BM_FiveConcurrentGets(benchmark::State& state) {
    engine::test::ScriptedHttpServer server;
    server.Answer("GET", "/wall", {.body = std::string(3000, 'j')});
    const std::string url = server.Url("/wall");
    {
        engine::HttpClient client;
        std::size_t failures = 0;
        for (auto _ : state) {
            std::vector<std::shared_ptr<engine::HttpRequest>> requests;
            for (int i = 0; i < 5; ++i) requests.push_back(client.Get(url));
            if (!client.WaitIdle(5s)) state.SkipWithError("requests did not finish within 5 s");
            for (const auto& request : requests) failures += request->Error().empty() ? 0 : 1;
            server.ClearRequests();  // keeps the server's record from growing with the iterations
        }
        if (failures > 0) state.SkipWithError("some requests failed");
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 5);
    }
}
BENCHMARK(BM_FiveConcurrentGets)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
