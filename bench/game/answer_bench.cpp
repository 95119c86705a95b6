// Handling the backend's two list answers as the game's client does: parse the body, read
// the success flag, and fill the parallel lists from "result" by value text. The answers
// are shaped like the server's: a 35-item getClothes and a 100-post getWallPost.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "src/backend/answer_text.h"

namespace {

std::string ClothesAnswer(int items) {
    std::string s = "{\"status\":1,\"message\":\"ok\",\"result\":[";
    for (int i = 0; i < items; ++i) {
        if (i) s += ',';
        s += "{\"cloth_id\":\"" + std::to_string(i + 1) + "\",\"price\":\"" + std::to_string(10 + i) +
             ".99\",\"status\":\"" + std::to_string(i % 2) + "\"}";
    }
    return s + "]}";
}

std::string WallAnswer(int posts) {
    std::string s = "{\"status\":1,\"message\":\"ok\",\"result\":[";
    for (int i = 0; i < posts; ++i) {
        if (i) s += ',';
        s += "{\"wall_post_id\":\"" + std::to_string(1000 + i) +
             "\",\"post_image\":\"https://api.tullo.example/tullo/uploads/wall_" + std::to_string(1000 + i) +
             ".png\",\"post_like\":\"" + std::to_string(i % 2) + "\",\"count_like\":\"" + std::to_string(i * 3) + "\"}";
    }
    return s + "]}";
}

using Lists = std::vector<std::vector<std::string>>;

// The same steps as the client's answer handlers: parse, flag, clear, fill.
void FillLists(const std::string& body, const std::vector<std::string>& fields, Lists& lists) {
    const auto answer = game::ParseAnswerObject(body);
    if (!answer) return;
    benchmark::DoNotOptimize(game::FlagJsonText(*answer));
    for (auto& l : lists) l.clear();
    const engine::Json* items = game::Member(*answer, "result");
    if (!items || !items->is_array()) return;
    for (const engine::Json& item : *items)
        for (std::size_t f = 0; f < fields.size(); ++f) lists[f].push_back(game::MemberText(&item, fields[f]));
}

void RunAnswers(benchmark::State& state, const std::string& body, const std::vector<std::string>& fields,
                std::size_t expected) {
    Lists lists(fields.size());
    for (auto _ : state) {
        FillLists(body, fields, lists);
        benchmark::DoNotOptimize(lists.data());
    }
    if (lists[0].size() != expected) state.SkipWithError("the answer did not fill the lists");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

void BM_GetClothesAnswer(benchmark::State& state) {
    RunAnswers(state, ClothesAnswer(35), {"cloth_id", "price", "status"}, 35);
}
BENCHMARK(BM_GetClothesAnswer)->Name("Answer/getClothes35");

void BM_GetWallPostAnswer(benchmark::State& state) {
    RunAnswers(state, WallAnswer(100), {"wall_post_id", "post_image", "post_like", "count_like"}, 100);
}
BENCHMARK(BM_GetWallPostAnswer)->Name("Answer/getWallPost100");

}  // namespace

BENCHMARK_MAIN();
