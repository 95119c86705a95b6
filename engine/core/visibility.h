#pragma once
// Shows or hides its own object when a control calls it: the close controls of panels and
// popups bind to Visibility.Hide on the panel.
#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"

namespace engine {

class Visibility : public Component {
public:
    static constexpr const char* kTypeName = "Visibility";
    static void Describe(Schema<Visibility>& s);
    void Show() { sceneObject().SetActive(true); }
    void Hide() { sceneObject().SetActive(false); }
    void Toggle() { sceneObject().SetActive(!sceneObject().activeSelf()); }
};

}  // namespace engine
