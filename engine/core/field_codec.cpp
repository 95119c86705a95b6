/*
 * Holds the codec parts that need no template: readers for vectors, colours, object references and
 * flag lists, and the helpers that the templates in the header call. Each reader checks the JSON
 * kind and size and assigns only a complete value, so a FieldError leaves the field as it was.
 * Object references are read by path, and Remap swaps them through a table of old and new objects.
 */
#include "engine/core/field_codec.h"

#include <charconv>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"

namespace engine {

// Scalars carry their value in the text, lists and objects only their kind, which keeps error
// messages short.
std::string JsonKindName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean (" + v.dump() + ")";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number (" + v.dump() + ")";
        case Json::value_t::string: return "a string (" + v.dump() + ")";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

SceneObject* OwnerOf(const Component& c) { return &c.sceneObject(); }
std::string PathOf(const SceneObject& o) { return o.Path(); }

// Returns the first match in the object's component order, or null.
Component* FindComponentWhere(SceneObject& o, const std::function<bool(Component&)>& match) {
    for (auto& c : o.components())
        if (match(*c)) return c.get();
    return nullptr;
}

std::string ComponentTypeName(const std::type_info& type) { return DemangledTypeName(type.name()); }

namespace {
float Number(const Json& v, const char* what) {
    if (!v.is_number()) throw FieldError(std::string("expected a number for ") + what + ", found " + JsonKindName(v));
    return v.get<float>();
}
}  // namespace

void FieldCodec<Vec3>::Read(Vec3& out, const Json& v, LoadContext&) {
    if (!v.is_array() || v.size() < 2 || v.size() > 3)
        throw FieldError("expected [x, y] or [x, y, z], found " + JsonKindName(v));
    // A missing z becomes 0: [1, 2] reads as 1, 2, 0.
    out = {Number(v[0], "x"), Number(v[1], "y"), v.size() == 3 ? Number(v[2], "z") : 0.0f};
}

void FieldCodec<Vec2>::Read(Vec2& out, const Json& v, LoadContext&) {
    if (!v.is_array() || v.size() != 2) throw FieldError("expected [x, y], found " + JsonKindName(v));
    out = {Number(v[0], "x"), Number(v[1], "y")};
}

void FieldCodec<Color>::Read(Color& out, const Json& v, LoadContext&) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            unsigned channels[4] = {0, 0, 0, 255};
            bool ok = true;
            // Each channel takes two hex digits after the '#': 7 characters give i = 0 to 2 and
            // leave alpha at 255, 9 characters also fill i = 3. "#ff8000" gives 255, 128, 0, 255,
            // so green becomes about 0.502.
            for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                auto [p, ec] = std::from_chars(s.data() + 1 + i * 2, s.data() + 3 + i * 2, channels[i], 16);
                // The parse must use both digits; "1g" stops after the 1 and is refused.
                ok = ok && ec == std::errc() && p == s.data() + 3 + i * 2;
            }
            if (ok) {
                out = {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f};
                return;
            }
        }
        throw FieldError("expected a colour \"#rrggbb\" or \"#rrggbbaa\", found " + JsonKindName(v));
    }
    if (!v.is_array() || v.size() < 3 || v.size() > 4)
        throw FieldError("expected a colour [r, g, b] or [r, g, b, a], found " + JsonKindName(v));
    out = {Number(v[0], "red"), Number(v[1], "green"), Number(v[2], "blue"), v.size() == 4 ? Number(v[3], "alpha") : 1.0f};
}

void FieldCodec<Handle<SceneObject>>::Read(Handle<SceneObject>& out, const Json& v, LoadContext& ctx) {
    if (v.is_null()) {
        out = nullptr;
        return;
    }
    if (!v.is_string()) throw FieldError("expected an object path, found " + JsonKindName(v));
    out = Handle<SceneObject>(&ctx.RequireObject(v.get<std::string>()));
}

Json FieldCodec<Handle<SceneObject>>::Write(const Handle<SceneObject>& v, const LoadContext*) {
    if (!v) return nullptr;
    return v->Path();
}

void FieldCodec<Handle<SceneObject>>::Remap(Handle<SceneObject>& v, const Remapping& r) {
    if (!v) return;
    // An object that is not in the table keeps its old reference, so a link to something outside
    // the remapped set still points there.
    auto it = r.find(v.Get());
    if (it != r.end()) v = Handle<SceneObject>(static_cast<SceneObject*>(it->second));
}

void FieldCodec<std::vector<bool>>::Read(std::vector<bool>& out, const Json& v, LoadContext&) {
    if (!v.is_array()) throw FieldError("expected a list of true/false, found " + JsonKindName(v));
    std::vector<bool> result;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_boolean()) throw FieldError("entry " + std::to_string(i) + ": expected true or false, found " + JsonKindName(v[i]));
        result.push_back(v[i].get<bool>());
    }
    out = std::move(result);
}

Json FieldCodec<std::vector<bool>>::Write(const std::vector<bool>& v, const LoadContext*) {
    Json a = Json::array();
    // Copying to bool turns the vector's bit proxy into a plain value that Json stores as true or
    // false.
    for (bool b : v) a.push_back(b);
    return a;
}

}  // namespace engine
