// The engine's set-up for a headless run offers the sound module (silent), the animation loader
// and the logging share sheet and opener, and registers the sound and animation components, so
// a scene naming them loads.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/anim/armature.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_source.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/platform/headless_forms.h"
#include "engine/runtime/engine_types.h"
#include "tests/harness/temp_folder.h"

namespace engine {
namespace {

TEST(EngineSetup, AHeadlessWorldGetsSilentSoundAnimationAndLoggingPlatformForms) {
    test::TempFolder assets;
    // Two empty clips are enough, since the test reads only which clip is current. The scene names
    // this file relative to assetsRoot, as anim/diamond.json.
    test::WriteTextFile(assets / "anim" / "diamond.json", R"({ "animations": { "enter": {}, "leave": {} } })");
    TypeRegistry types;
    // The scene below names AudioSource, Armature and Animator by their type strings, so the
    // registry is filled before a world is built on it.
    RegisterEngineTypes(types);
    World::Options o;
    o.log.toStderr = false;
    o.assetsRoot = assets.Path();
    World world(types, o);
    SetUpEngineModules(world, EngineSetup{true, "540x960", "test", {}});

    EXPECT_FALSE(world.Get<AudioModule>().audible());
    // The cast goes through a pointer, so another form in this place gives null and a failed
    // expectation instead of an exception.
    EXPECT_NE(dynamic_cast<HeadlessShareSheet*>(&world.Get<ShareSheet>()), nullptr);
    EXPECT_NE(dynamic_cast<HeadlessUrlOpener*>(&world.Get<UrlOpener>()), nullptr);

    world.LoadSceneNow(SceneDocument{Json::parse(R"({ "name": "s", "objects": [
        { "name": "Music", "components": [ { "type": "AudioSource", "fields": { "loop": true } } ] },
        { "name": "Tullo", "components": [ { "type": "Armature" }, { "type": "Animator" } ] },
        { "name": "Diamond", "components": [ { "type": "Animator", "fields": {
            "animationFile": "anim/diamond.json", "defaultClip": "enter",
            "states": [ { "when": "back", "clip": "leave" } ] } } ] } ] })"),
                                     "s.json"});
    world.Step();
    auto* diamond = world.scene()->Find("/Diamond")->GetComponent<Animator>();
    EXPECT_EQ(diamond->CurrentClip(), "enter");
    // No Step comes between SetBool and the next check, so the state's clip has to be current as
    // soon as the flag is set.
    diamond->SetBool("back", true);
    EXPECT_EQ(diamond->CurrentClip(), "leave");
    // The scene gives this object only an Armature and an Animator, so the lookup shows that
    // loading those two yields a SkeletalAnimation.
    EXPECT_NE(world.scene()->Find("/Tullo")->GetComponent<SkeletalAnimation>(), nullptr);
}

}  // namespace
}  // namespace engine
