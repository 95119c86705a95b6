// PNG encoding of a full portrait frame with each encoder, and decoding of a 512x512 PNG.
//
//   tullo_media_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//
// Each encode reports the file's size ("bytes") and its size relative to libpng's defaults
// ("vs_default"); the game's (engine::EncodePng, "libdeflate-parallel") must be the fastest at
// vs_default <= 1.3.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/media/encoders/png_alternatives.h"
#include "engine/media/picture_decode.h"
#include "engine/media/sample_pictures.h"

namespace {

using bench::PngEncoder;

const engine::Picture& PortraitFrame() {
    static const engine::Picture frame = engine::samples::MakeCartoonFrame(1080, 1920);
    return frame;
}

std::size_t DefaultSize() {
    static const std::size_t size = bench::EncodePngWith(PortraitFrame(), PngEncoder::LibpngDefault).size();
    return size;
}

void BM_EncodePortraitFrame(benchmark::State& state) {
    const auto encoder = static_cast<PngEncoder>(state.range(0));
    const engine::Picture& frame = PortraitFrame();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> png = bench::EncodePngWith(frame, encoder);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.SetLabel(std::string(bench::PngEncoderName(encoder)));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["vs_default"] = static_cast<double>(bytes) / static_cast<double>(DefaultSize());
}
BENCHMARK(BM_EncodePortraitFrame)
    ->Arg(static_cast<int>(PngEncoder::LibpngDefault))
    ->Arg(static_cast<int>(PngEncoder::LibpngFast))
    ->Arg(static_cast<int>(PngEncoder::Libdeflate))
    ->Arg(static_cast<int>(PngEncoder::ZlibParallel))
    ->Arg(static_cast<int>(PngEncoder::LibdeflateParallel))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Decoding a 512x512 frame as a wall tile would: once as libpng's defaults write it (typical of
// files from elsewhere), once as our fast encoder writes it.
void BM_Decode512(benchmark::State& state) {
    const auto encoder = static_cast<PngEncoder>(state.range(0));
    const std::vector<std::uint8_t> png =
        bench::EncodePngWith(engine::samples::MakeCartoonFrame(512, 512), encoder);
    for (auto _ : state) {
        auto picture = engine::DecodePicture(png);
        if (!picture) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture->Data());
    }
    state.SetLabel(std::string(bench::PngEncoderName(encoder)) + " file");
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_Decode512)
    ->Arg(static_cast<int>(PngEncoder::LibpngDefault))
    ->Arg(static_cast<int>(PngEncoder::LibdeflateParallel))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
