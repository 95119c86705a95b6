#pragma once
// A slot of the character's outline. When the dragged part with the slot's tag touches it,
// the slot places the part; the tenth placement starts the reveal of the living character.
#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace game {

class Builder : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Builder";
    static void Describe(engine::Schema<Builder>& s);

    // The shared instance: the first slot to start.
    static inline engine::Handle<Builder> instance;

    void Start() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;

    // The second half of the reveal; also reached from Tullo::ToChangeTullo.
    void NowChangeTullo();
    // The reveal's steps, run as delayed calls by name.
    void LetsTulloReady();
    void ChangeTullo();
    void ResetLoader();
    void ResetAnimObj();
};

}  // namespace game
