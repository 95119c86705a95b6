// What the store costs the frame loop: a frame that writes 10 keys and commits them (a purchase
// writes about that many), and the commit of a frame that wrote nothing, which every idle frame pays.
// Both run on a real file in a fresh temporary folder.
//
//   prefs_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/store/prefs.h"

namespace {

namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tullo-prefs-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

void BM_FrameWriting10KeysWithCommit(benchmark::State& state) {
    TempFolder folder;
    if (folder.Path().empty()) return state.SkipWithError("cannot create a temporary folder");
    auto store = engine::Prefs::Open(folder.Path() / "prefs.sqlite3", {});
    std::string keys[10];
    for (int i = 0; i < 10; ++i) keys[i] = "SHIRT" + std::to_string(i);
    int frame = 0;
    for (auto _ : state) {
        ++frame;  // a new value every frame, so every write is a real change
        for (const std::string& key : keys) store->SetInt(key, frame);
        if (!store->Commit()) return state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameWriting10KeysWithCommit)->Unit(benchmark::kMicrosecond);

void BM_CommitOfAFrameThatWroteNothing(benchmark::State& state) {
    TempFolder folder;
    if (folder.Path().empty()) return state.SkipWithError("cannot create a temporary folder");
    auto store = engine::Prefs::Open(folder.Path() / "prefs.sqlite3", {});
    store->SetInt("COINS", 300);
    store->Commit();
    for (auto _ : state) {
        store->SetInt("COINS", 300);  // rewriting an unchanged value, as start-up code does
        benchmark::DoNotOptimize(store->Commit());
    }
}
BENCHMARK(BM_CommitOfAFrameThatWroteNothing);

}  // namespace
