#pragma once
// Reflection: each component class describes itself once, naming its scene-settable
// fields and its methods callable by name.
//
//   static constexpr const char* kTypeName = "Tullo";       // in the header
//   static void Describe(Schema<Tullo>& s);
//
//   void Tullo::Describe(Schema<Tullo>& s) {                 // in the .cpp file, which
//       s.Field("coins_txt", &Tullo::coins_txt);              // includes engine/core/schema.h
//       s.Method("TulloReset", &Tullo::TulloReset);
//   }
//
// The scene loader, delayed calls, button bindings and the automation script all go
// through this one table. Describe bodies stay out of headers so that a header that names a
// component does not pull in the JSON library with the field codecs.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/json_fwd.h"
#include "engine/core/math.h"

namespace engine {

class Component;
class LoadContext;
class SceneObject;

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const Json&, LoadContext&)> read;
    std::function<Json(const Component&, const LoadContext*)> write;
    // For reference fields: the object referred to (index into a list field, or -1).
    std::function<SceneObject*(const Component&, int index)> objectAt;
    bool isList = false;
    std::function<void(Component&, const Remapping&)> remap;
    // For colour fields: the value itself, for code that changes it every frame (an animation
    // fading a picture) without a trip through JSON.
    std::function<Color*(Component&)> color;
};

struct MethodInfo {
    std::string name;
    bool takesArgument = false;
    std::function<void(Component&)> call;  // methods without an argument
    // Methods with one argument: converts the argument once and returns the call.
    std::function<std::function<void(Component&)>(const Json& arg, LoadContext&)> bind;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;                  // empty for abstract types
    std::function<std::unique_ptr<Component>(const Component&)> clone;   // empty when not copyable
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    const FieldInfo* FindField(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const MethodInfo* FindMethod(std::string_view n) const {
        for (auto& m : methods)
            if (m.name == n) return &m;
        return nullptr;
    }
};

template <class T>
class Schema {
public:
    explicit Schema(TypeInfo& info) : info_(info) {}

    // A scene-settable field.
    template <class F, class C>
        requires std::is_base_of_v<C, T>
    Schema& Field(std::string name, F C::*member);

    // A method without an argument; any result (a routine, say) is dropped.
    template <class R, class C>
        requires std::is_base_of_v<C, T>
    Schema& Method(std::string name, R (C::*fn)());

    // A method with one argument, converted from the binding's value like a field.
    template <class R, class C, class A>
        requires std::is_base_of_v<C, T>
    Schema& Method(std::string name, R (C::*fn)(A));

    // A method written as a function of the component (for wrappers such as starting a routine).
    Schema& Action(std::string name, std::function<void(T&)> action);

private:
    TypeInfo& info_;
};

namespace detail {
template <class T>
TypeInfo BuildTypeInfo() {
    TypeInfo info;
    info.name = T::kTypeName;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    if constexpr (!std::is_abstract_v<T> && std::is_copy_constructible_v<T>)
        info.clone = [](const Component& c) { return std::unique_ptr<Component>(std::make_unique<T>(static_cast<const T&>(c))); };
    Schema<T> schema(info);
    T::Describe(schema);
    return info;
}
}  // namespace detail

// The description of T, built once from T::Describe and constant afterwards.
template <class T>
const TypeInfo& TypeInfoOf() {
    static const TypeInfo info = detail::BuildTypeInfo<T>();
    return info;
}

}  // namespace engine
