#pragma once
// A component that wipes the whole store every frame while it is present and enabled: a
// scene that holds one starts every run as a first run (a tool for demos and QA).
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"

namespace game {

class ResetAll : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ResetAll";
    static void Describe(engine::Schema<ResetAll>&);
    void Update() override;
};

}  // namespace game
