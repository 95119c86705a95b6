#pragma once
// The first-run hints: on the very first start a looping set of hints shows where to drag,
// until the left leg is placed; on every later start the main buttons are shown at once.
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"

namespace game {

class TutorialManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "TutorialManager";
    static void Describe(engine::Schema<TutorialManager>& s);

    static inline engine::Handle<TutorialManager> instance;

    std::vector<engine::Handle<engine::SceneObject>> tutorial;  // the hints, in order
    int val = -1;                                               // the current hint

    void Start() override;
    // One step of the loop, run by the repeating call.
    void TutorialStart();
    // A hint routine: waits a second, then shows the hint current at that moment.
    engine::Routine TutorialON();
    // Stops the loop: waiting hints are never shown and no further step runs.
    void StopTUtorial();
};

}  // namespace game
