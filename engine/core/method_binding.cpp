/*
 * Turns a binding written in the scene into a ready call and back. Read checks the JSON, finds the
 * component and its method, and stores a callable with any argument already converted, so Invoke
 * needs no lookup by name. Write gives back the method and argument as they were read, but the
 * target's current path.
 */
#include "engine/core/method_binding.h"

#include "engine/core/field_codec.h"
#include "engine/core/json.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"
#include "engine/core/world.h"

namespace engine {

void MethodBinding::Invoke() const {
    Component* c = target.Get();
    if (!c || !call) return;
    c->world().Guard(method, [&] { call(*c); });
}

void FieldCodec<MethodBinding>::Read(MethodBinding& out, const Json& v, LoadContext& ctx) {
    if (!v.is_object() || !v.contains("target") || !v.contains("method"))
        throw FieldError("expected a binding { \"target\": path, \"method\": \"Type.Method\", \"arg\": value }, found " + JsonKindName(v));
    if (!v["target"].is_string() || !v["method"].is_string())
        throw FieldError("a binding's target must be an object path and its method \"Type.Method\"");
    const std::string method = v["method"].get<std::string>();
    // The first dot splits the name: "Tullo.PurchaseCap" gives "Tullo" and "PurchaseCap", while
    // ".PurchaseCap" and "Tullo." are refused.
    const auto dot = method.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == method.size())
        throw FieldError("binding method \"" + method + "\" must be written \"Type.Method\"");
    const std::string typeName = method.substr(0, dot), methodName = method.substr(dot + 1);
    SceneObject& target = ctx.RequireObject(v["target"].get<std::string>());
    Component* component = target.GetComponent(typeName);
    if (!component) throw FieldError("binding target " + target.Path() + " has no " + typeName + " component");
    const MethodInfo* m = component->type().FindMethod(methodName);
    if (!m) throw FieldError(typeName + " has no method named \"" + methodName + "\"");
    // A missing "arg" and an explicit null are treated alike, as no argument.
    const Json arg = v.contains("arg") ? v["arg"] : Json(nullptr);
    // Filled in a local and moved to out last, so a throw on the way leaves out as it was.
    MethodBinding b;
    b.target = Handle<Component>(component);
    b.method = method;
    if (!arg.is_null()) b.arg = std::make_shared<const Json>(arg);
    if (m->takesArgument) {
        if (arg.is_null()) throw FieldError(method + " needs an argument (\"arg\")");
        try {
            b.call = m->bind(arg, ctx);
        } catch (const FieldError& e) {
            throw FieldError("argument of " + method + ": " + e.what());
        }
    } else {
        if (!arg.is_null()) throw FieldError(method + " takes no argument, but the binding gives one");
        b.call = m->call;
    }
    out = std::move(b);
}

Json FieldCodec<MethodBinding>::Write(const MethodBinding& v, const LoadContext*) {
    Json j = Json::object();
    j["target"] = v.target ? Json(v.target->sceneObject().Path()) : Json(nullptr);
    j["method"] = v.method;
    if (v.arg) j["arg"] = *v.arg;
    return j;
}

// The callable is handed its component at Invoke, so replacing target is enough to redirect it to
// the copy. Targets not in the map stay as they are, and the cast relies on the map pairing a
// component with a component.
void FieldCodec<MethodBinding>::Remap(MethodBinding& v, const Remapping& r) {
    if (!v.target) return;
    auto it = r.find(v.target.Get());
    if (it != r.end()) v.target = Handle<Component>(static_cast<Component*>(it->second));
}

}  // namespace engine
