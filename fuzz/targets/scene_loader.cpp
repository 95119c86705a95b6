// The scene loader fed arbitrary JSON bytes: BuildScene (through World::LoadSceneNow, which
// also wakes the scene) with a registry of the widget types and a probe component that has a
// field of every kind the loader reads. A bad document must be refused with SceneError and
// leave no scene; anything else escaping, or a crash, is a fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/widgets/widget_types.h"
#include "fuzz/targets/fuzz_probe.h"

namespace {

using namespace engine;
using fuzz::FuzzProbe;

struct Fixture {
    Fixture() {
        RegisterWidgetTypes(types);
        types.Register<FuzzProbe>();
        assets = std::filesystem::temp_directory_path() / "tullo-fuzz-no-assets";
        std::filesystem::create_directories(assets);
    }
    TypeRegistry types;
    std::filesystem::path assets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    Json json = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return 0;

    World::Options options;
    options.seed = 1;
    options.log.toStderr = false;
    options.log.keepLines = 8;
    options.assetsRoot = fixture.assets;
    World world(fixture.types, options);
    try {
        world.LoadSceneNow(SceneDocument{std::move(json), "fuzz.json"});
    } catch (const SceneError&) {
        if (world.scene() != nullptr) __builtin_trap();  // refused whole: nothing half-built
        return 0;
    }
    // A loaded scene also runs: Start and a frame over every object it made.
    world.Step();
    return 0;
}
