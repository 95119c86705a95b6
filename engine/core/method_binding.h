#pragma once
// A call bound in the scene: `{ "target": "/Canvas/Shop/Cap2", "method": "Tullo.PurchaseCap", "arg": 2 }`.
// Buttons hold lists of these; the argument, if any, is converted once at load.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/field_codec_fwd.h"
#include "engine/core/json_fwd.h"

namespace engine {

class LoadContext;

struct MethodBinding {
    Handle<Component> target;
    std::string method;  // "Type.Method", as written in the scene
    std::shared_ptr<const Json> arg;  // as written in the scene; null: none
    std::function<void(Component&)> call;

    // Calls the bound method through the world's error guard; a binding whose target is gone does nothing.
    void Invoke() const;
};

template <>
struct FieldCodec<MethodBinding> {
    static constexpr bool kIsReference = false;
    static constexpr bool kIsList = false;
    static void Read(MethodBinding& out, const Json& v, LoadContext& ctx);
    static Json Write(const MethodBinding& v, const LoadContext*);
    static SceneObject* ObjectAt(const MethodBinding&, int) { return nullptr; }
    static void Remap(MethodBinding& v, const Remapping& r);
};

}  // namespace engine
