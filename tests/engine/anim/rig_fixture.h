#pragma once
// A small rig for the animation tests: /Tullo carries the Armature, with
//   Body (0, 0)
//     Head (0, 50), rotation 10, scale 2      a bone
//       Cap (0, 20)                           an outfit piece on the head
//     Arm (30, 0)                             a bone
// and three animations: "nod" (head 0 -> 90 degrees over 1 s, once), "wave" (arm moves by
// (10, 20) and scales by (0.5, 3) over 1 s, twice) and "spin" (head a full turn and the arm a
// quarter turn per second, looping). Frames are 0.1 s apart.
#include <memory>

#include "engine/anim/animation_set.h"
#include "engine/anim/armature.h"
#include "engine/core/json.h"
#include "tests/harness/test_world.h"

namespace engine::test {

inline const char* kRigAnimations = R"({ "animations": {
    "nod":  { "duration": 1, "bones": { "Head": { "rotation": [[0, 0], [1, 90]] } } },
    "wave": { "duration": 1, "playTimes": 2,
              "bones": { "Arm": { "translation": [[0, 0, 0], [1, 10, 20]], "scale": [[0, 1, 1], [1, 0.5, 3]] } } },
    "spin": { "duration": 1, "playTimes": 0,
              "bones": { "Head": { "rotation": [[0, 0], [1, 360]] }, "Arm": { "rotation": [[0, 0], [1, 90]] } } } } })";

inline std::string RigScene(const std::string& armatureFields = "{}") {
    return R"({ "name": "rig", "objects": [
        { "name": "Tullo", "components": [ { "type": "Armature", "fields": )" + armatureFields + R"( } ],
          "children": [
            { "name": "Body", "children": [
                { "name": "Head", "position": [0, 50], "rotation": 10, "scale": [2, 2],
                  "children": [ { "name": "Cap", "position": [0, 20] } ] },
                { "name": "Arm", "position": [30, 0] } ] } ] } ] })";
}

struct Rig {
    explicit Rig(const std::string& armatureFields = "{}", const char* animations = kRigAnimations)
        : tw([](TypeRegistry& t) { t.Register<Armature>(); }, 0.1) {
        tw.Load(RigScene(armatureFields));
        armature = tw.Find("/Tullo").GetComponent<Armature>();
        armature->animationFile = std::make_shared<AnimationSet>(ParseAnimationSet(Json::parse(animations), "rig.json"));
        head = &tw.Find("/Tullo/Body/Head");
        arm = &tw.Find("/Tullo/Body/Arm");
        cap = &tw.Find("/Tullo/Body/Head/Cap");
    }
    TestWorld tw;
    Armature* armature;
    SceneObject* head;
    SceneObject* arm;
    SceneObject* cap;
};

}  // namespace engine::test
