// The selector parser on arbitrary text: ParseSelector either reads the selector or throws
// std::invalid_argument saying what is wrong; LooksLikeSelector never fails. A selector that
// parses is also resolved against a small scene (paths, child indexes, field references with
// list indexes, tags): it finds an object or says why not.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/automation/selector.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/widgets/widget_types.h"
#include "fuzz/targets/fuzz_probe.h"

namespace {

constexpr const char* kScene = R"({ "name": "fuzz", "objects": [
  { "name": "Canvas", "children": [
      { "name": "Status", "components": [ { "type": "Label", "fields": { "text": "hi" } } ] },
      { "name": "Button", "components": [ { "type": "Button", "fields": {} } ] },
      { "name": "Kids", "children": [ { "name": "A" }, { "name": "B", "active": false }, { "name": "A" } ] } ] },
  { "name": "Main", "tag": "leftleg", "components": [ { "type": "Probe", "fields": {
      "other": "/Canvas/Status", "peer": "/Main", "list": ["/Canvas/Kids", null, "/Canvas/Kids/B"] } } ] } ] })";

struct Fixture {
    Fixture() {
        engine::RegisterWidgetTypes(types);
        types.Register<fuzz::FuzzProbe>();
        engine::World::Options options;
        options.seed = 1;
        options.log.toStderr = false;
        options.log.keepLines = 8;
        world = std::make_unique<engine::World>(types, options);
        world->LoadSceneNow(engine::SceneDocument{engine::Json::parse(kScene), "fuzz.json"});
    }
    engine::TypeRegistry types;
    std::unique_ptr<engine::World> world;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)engine::automation::LooksLikeSelector(text);
    engine::automation::Selector selector;
    try {
        selector = engine::automation::ParseSelector(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (selector.text != text) __builtin_trap();  // kept as written, for messages
    const engine::automation::Resolved found = engine::automation::Resolve(selector, *fixture.world->scene());
    if ((found.object == nullptr) == found.error.empty()) __builtin_trap();  // an object or a reason
    return 0;
}
