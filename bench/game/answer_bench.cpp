// Handling the backend's two list answers as the game's client does: read the body, make the
// success flag's text, and replace the parallel lists with "result"'s elements by value text.
// The answers are shaped like the server's: a 35-item getClothes and a 100-post getWallPost.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "src/backend/answer_text.h"
#include "src/backend/json_scan.h"
#include "src/backend/list_answer.h"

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

const std::vector<std::string_view> kClothesFields = {"cloth_id", "price", "status"};
const std::vector<std::string_view> kWallFields = {"wall_post_id", "post_image", "post_like", "count_like"};

using Lists = std::vector<std::vector<std::string>>;

std::vector<game::ListField> FieldsInto(const std::vector<std::string_view>& members, Lists& lists) {
    std::vector<game::ListField> fields;
    for (std::size_t f = 0; f < members.size(); ++f) fields.push_back({members[f], &lists[f]});
    return fields;
}

// The client's answer handling: the lists replaced by the answer's elements, the flag's text
// made (the catalogue handler logs it). `read` is the client's reader, or the reading through
// the library's document.
template <class Read>
void RunAnswers(benchmark::State& state, const std::string& body, const std::vector<std::string_view>& members,
                std::size_t expected, Read read) {
    Lists lists(members.size());
    const std::vector<game::ListField> fields = FieldsInto(members, lists);
    for (auto _ : state) {
        auto flag = read(body, fields);
        benchmark::DoNotOptimize(flag);
        benchmark::DoNotOptimize(lists.data());
    }
    if (lists[0].size() != expected) state.SkipWithError("the answer did not fill the lists");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

// As APIManager reads them: one reader kept for all answers, reusing the replaced lists' storage.
void RunClientReader(benchmark::State& state, const std::string& body, const std::vector<std::string_view>& members,
                     std::size_t expected) {
    game::ListAnswerReader reader;
    RunAnswers(state, body, members, expected,
               [&](const std::string& b, const std::vector<game::ListField>& fields) { return reader.Read(b, fields); });
}

const auto kFromDocument = [](const std::string& body, const std::vector<game::ListField>& fields) {
    return game::ReadListAnswerFromDocument(body, fields);
};

void BM_GetClothesAnswer(benchmark::State& state) { RunClientReader(state, ClothesAnswer(35), kClothesFields, 35); }
BENCHMARK(BM_GetClothesAnswer)->Name("Answer/getClothes35");

void BM_GetWallPostAnswer(benchmark::State& state) { RunClientReader(state, WallAnswer(100), kWallFields, 100); }
BENCHMARK(BM_GetWallPostAnswer)->Name("Answer/getWallPost100");

// Beside them, on the same bytes: the reading through the library's document (what every
// body the one-pass reader leaves aside costs), the library's parse alone, and a bare check of
// the text by the one-pass reader (no lists, no strings: the floor for reading these bytes).
void BM_WallFromDocument(benchmark::State& state) {
    RunAnswers(state, WallAnswer(100), kWallFields, 100, kFromDocument);
}
BENCHMARK(BM_WallFromDocument)->Name("AnswerAnchor/getWallPost100/document");

void BM_ClothesFromDocument(benchmark::State& state) {
    RunAnswers(state, ClothesAnswer(35), kClothesFields, 35, kFromDocument);
}
BENCHMARK(BM_ClothesFromDocument)->Name("AnswerAnchor/getClothes35/document");

void BM_WallParseOnly(benchmark::State& state) {
    const std::string body = WallAnswer(100);
    for (auto _ : state) benchmark::DoNotOptimize(game::ParseAnswerObject(body));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_WallParseOnly)->Name("AnswerAnchor/getWallPost100/libraryParseOnly");

void BM_WallCheckOnly(benchmark::State& state) {
    const std::string body = WallAnswer(100);
    for (auto _ : state) {
        game::JsonScan scan(body);
        const bool ok = scan.SkipValue();
        scan.SkipSpace();
        if (!ok || !scan.AtEnd()) state.SkipWithError("the one-pass reader did not read the answer");
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_WallCheckOnly)->Name("AnswerAnchor/getWallPost100/checkOnly");

}  // namespace

BENCHMARK_MAIN();
