// Rendering headless at the design resolution, 1080 x 1920, with the software renderer:
//   a frame of 300 sprites and 60 labels (drawn in full, as when everything changes),
//   the same frame when nothing changed (the draw list is built and compared, nothing drawn),
//   60 labels whose text changes every frame,
//   reading a frame back, and reading it back plus encoding it as PNG (a screen capture).
// Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true for medians.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/runtime/platform_modules.h"
#include "engine/media/png_encode.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_making.h"
#include "engine/render/sprite_renderer.h"
#include "engine/widgets/label.h"

namespace engine {
namespace {

// prefix + number (built by appending: g++ 12 warns falsely about "S" + std::to_string(i)).
std::string Numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

class BenchWorld {
public:
    BenchWorld() {
        RegisterPlatformTypes(types_);
        World::Options o;
        o.log.toStderr = false;
        o.assetsRoot = TULLO_BENCH_ASSETS_DIR;
        world_ = std::make_unique<World>(types_, o);
        SetUpPlatformModules(*world_, PlatformSetup{true, 1080, 1920, "bench"});
    }
    World& world() { return *world_; }
    Renderer& renderer() { return world_->Get<Renderer>(); }

    // 300 sprites (SVG art at several sizes, and pictures) over a background, and 60 labels,
    // some with colour markup; like a busy screen of the game.
    void LoadBusyScene() {
        Json objects = Json::array();
        objects.push_back({{"name", "Camera"}, {"components", Json::array({{{"type", "Camera"}}})}});
        objects.push_back({{"name", "Background"},
                           {"components", Json::array({{{"type", "SpriteRenderer"}, {"fields", {{"sprite", "demo/background.svg"}}}}})}});
        const char* art[] = {"demo/box.svg", "demo/star.svg", "demo/cloud.svg", "demo/tree.svg", "demo/target.svg"};
        for (int i = 0; i < 299; ++i) {
            const float x = static_cast<float>((i * 137) % 1000 - 500), y = static_cast<float>((i * 251) % 1800 - 900);
            const float scale = 0.4f + static_cast<float>(i % 4) * 0.2f;
            Json fields = {{"sprite", art[i % 5]}, {"color", Json::array({1, 1, 1, i % 7 == 0 ? 0.6 : 1.0})}};
            objects.push_back({{"name", Numbered("S", i)},
                               {"position", Json::array({x, y, 0})},
                               {"scale", Json::array({scale, scale, 1})},
                               {"components", Json::array({{{"type", "SpriteRenderer"}, {"fields", fields}}})}});
        }
        for (int i = 0; i < 60; ++i) {
            const float x = static_cast<float>((i % 3) * 340 - 340), y = static_cast<float>(900 - i / 3 * 90);
            const std::string text = i % 2 ? Numbered("Coins <color=yellow>", 300 + i) + "</color>" : Numbered("Label number ", i);
            objects.push_back({{"name", Numbered("L", i)},
                               {"position", Json::array({x, y, 0})},
                               {"components", Json::array({{{"type", "Label"},
                                                            {"fields", {{"text", text}, {"fontSize", 40}, {"size", Json::array({320, 80})}}}}})}});
        }
        world_->LoadSceneNow(SceneDocument{Json{{"name", "busy"}, {"objects", objects}}, "busy.json"});
        world_->Step();
        // Replace a third of the sprites' art with pictures made in code.
        int n = 0;
        world_->scene()->Visit([&](SceneObject& o) {
            if (auto* r = o.GetComponent<SpriteRenderer>(); r && o.name != "Background" && n++ % 3 == 0)
                r->sprite = SpriteFromPicture(Picture(128, 128, Pixel{static_cast<std::uint8_t>(n * 7), 120, 200, 255}));
        });
        world_->Step();
    }

private:
    TypeRegistry types_;
    std::unique_ptr<World> world_;
};

void BM_Frame300Sprites60Labels(benchmark::State& state) {
    BenchWorld b;
    b.LoadBusyScene();
    b.renderer().SetAlwaysRedraw(true);
    for (auto _ : state) b.renderer().RenderFrame();
    state.counters["items"] = static_cast<double>(b.renderer().lastDrawList().size());
}
BENCHMARK(BM_Frame300Sprites60Labels)->Unit(benchmark::kMillisecond);

void BM_UnchangedFrameIsSkipped(benchmark::State& state) {
    BenchWorld b;
    b.LoadBusyScene();
    for (auto _ : state) b.renderer().RenderFrame();
    state.counters["drawn"] = static_cast<double>(b.renderer().framesDrawn());
}
BENCHMARK(BM_UnchangedFrameIsSkipped)->Unit(benchmark::kMillisecond);

void BM_SixtyLabelsChangingEveryFrame(benchmark::State& state) {
    BenchWorld b;
    b.LoadBusyScene();
    std::vector<Label*> labels;
    b.world().scene()->Visit([&](SceneObject& o) {
        if (auto* l = o.GetComponent<Label>()) labels.push_back(l);
    });
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        int i = 0;
        for (Label* l : labels) l->text = Numbered("Coins <color=yellow>", frame * 100 + i++) + "</color>";  // each its own
        b.renderer().RenderFrame();
    }
}
BENCHMARK(BM_SixtyLabelsChangingEveryFrame)->Unit(benchmark::kMillisecond);

void BM_ReadFrame(benchmark::State& state) {
    BenchWorld b;
    b.LoadBusyScene();
    b.renderer().SetAlwaysRedraw(true);
    for (auto _ : state) {
        state.PauseTiming();
        b.renderer().RenderFrame();  // a new frame, so the read is not the cached one
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.renderer().ReadFrame().Data());
    }
}
BENCHMARK(BM_ReadFrame)->Unit(benchmark::kMillisecond);

void BM_CaptureAndEncodePng(benchmark::State& state) {
    BenchWorld b;
    b.LoadBusyScene();
    b.renderer().SetAlwaysRedraw(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.renderer().RenderFrame();
        state.ResumeTiming();
        const auto png = EncodePng(b.renderer().ReadFrame());
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_kb"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_CaptureAndEncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
