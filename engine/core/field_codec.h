/*
 * Picks, at compile time from a field's C++ type, a codec whose static members have the same shape
 * for each type, so generic field code can treat them alike. Read turns JSON into the value and
 * throws FieldError on a mismatch without touching the old one; Write goes the other way. ObjectAt
 * and Remap matter to codecs that hold references, and plain ones inherit do-nothing versions from
 * ValueCodecBase. The list codec hands each entry to the codec of its element type and adds the
 * entry number to errors.
 */
#pragma once
// How a field value is read from the scene file (or a --set value), written back as
// JSON (for `print` and tests), and which object a reference field points at.
//
// Other modules add codecs for their own value types by specialising FieldCodec.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/field_codec_fwd.h"
#include "engine/core/handle.h"
#include "engine/core/json.h"
#include "engine/core/load_context.h"
#include "engine/core/math.h"

namespace engine {

class Component;
class SceneObject;

// These helpers are plain functions so that the templates below can use objects and components
// while this header only forward-declares them.
std::string JsonKindName(const Json& v);
SceneObject* OwnerOf(const Component& c);
std::string PathOf(const SceneObject& o);
Component* FindComponentWhere(SceneObject& o, const std::function<bool(Component&)>& match);
std::string ComponentTypeName(const std::type_info& type);

// Codec for plain values: no references, nothing to remap.
template <class T>
struct ValueCodecBase {
    static constexpr bool kIsReference = false;
    static constexpr bool kIsList = false;
    static void Remap(T&, const Remapping&) {}
    static SceneObject* ObjectAt(const T&, int) { return nullptr; }
};

template <>
struct FieldCodec<bool> : ValueCodecBase<bool> {
    static void Read(bool& out, const Json& v, LoadContext&) {
        if (!v.is_boolean()) throw FieldError("expected true or false, found " + JsonKindName(v));
        out = v.get<bool>();
    }
    static Json Write(bool v, const LoadContext*) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : ValueCodecBase<T> {
    static void Read(T& out, const Json& v, LoadContext&) {
        if (v.is_number_integer() || v.is_number_unsigned()) {
            // Unsigned JSON numbers are compared as 64-bit unsigned, since as signed ones values
            // above 9223372036854775807 would turn negative and could pass. For an int field
            // 3000000000 is above 2147483647 and throws instead of wrapping; for an unsigned char
            // field -1 is below 0 and throws.
            if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                                       : (v.get<std::int64_t>() < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                                          v.get<std::int64_t>() > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
                throw FieldError("whole number " + v.dump() + " is out of range");
            out = v.get<T>();
            return;
        }
        if (v.is_number_float()) {
            const double d = v.get<double>();
            // Accepts a float literal with no fraction: 4.0 or 1e3 reads as 4 or 1000, while 2.5
            // falls through to the error. For an int field so does 1e10, which is out of range;
            // NaN fails too, as it never equals itself.
            if (std::floor(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
                d <= static_cast<double>(std::numeric_limits<T>::max())) {
                out = static_cast<T>(d);
                return;
            }
        }
        throw FieldError("expected a whole number, found " + JsonKindName(v));
    }
    static Json Write(T v, const LoadContext*) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> : ValueCodecBase<T> {
    static void Read(T& out, const Json& v, LoadContext&) {
        if (!v.is_number()) throw FieldError("expected a number, found " + JsonKindName(v));
        out = v.get<T>();
    }
    static Json Write(T v, const LoadContext*) { return v; }
};

template <>
struct FieldCodec<std::string> : ValueCodecBase<std::string> {
    static void Read(std::string& out, const Json& v, LoadContext&) {
        if (!v.is_string()) throw FieldError("expected a string, found " + JsonKindName(v));
        out = v.get<std::string>();
    }
    static Json Write(const std::string& v, const LoadContext*) { return v; }
};

template <>
struct FieldCodec<Vec3> : ValueCodecBase<Vec3> {
    static void Read(Vec3& out, const Json& v, LoadContext&);
    // Always writes three numbers, so a value read from [1, 2] comes out as [1, 2, 0].
    static Json Write(Vec3 v, const LoadContext*) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldCodec<Vec2> : ValueCodecBase<Vec2> {
    static void Read(Vec2& out, const Json& v, LoadContext&);
    static Json Write(Vec2 v, const LoadContext*) { return Json::array({v.x, v.y}); }
};

// Colours: [r, g, b] or [r, g, b, a] with channels 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> : ValueCodecBase<Color> {
    static void Read(Color& out, const Json& v, LoadContext&);
    static Json Write(Color v, const LoadContext*) { return Json::array({v.r, v.g, v.b, v.a}); }
};

// A reference to a scene object: its path, or null.
template <>
struct FieldCodec<Handle<SceneObject>> {
    static constexpr bool kIsReference = true;
    static constexpr bool kIsList = false;
    static void Read(Handle<SceneObject>& out, const Json& v, LoadContext& ctx);
    static Json Write(const Handle<SceneObject>& v, const LoadContext*);
    // The index is for lists; a single reference ignores it.
    static SceneObject* ObjectAt(const Handle<SceneObject>& v, int) { return v.Get(); }
    static void Remap(Handle<SceneObject>& v, const Remapping& r);
};

// A reference to a component: the path of the object that carries it, or null.
template <class C>
struct FieldCodec<Handle<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static constexpr bool kIsReference = true;
    static constexpr bool kIsList = false;
    static void Read(Handle<C>& out, const Json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        if (!v.is_string()) throw FieldError("expected an object path, found " + JsonKindName(v));
        SceneObject& o = ctx.RequireObject(v.get<std::string>());
        // The test also accepts classes derived from C, and the first match wins. A null result
        // stays null through the outer cast, so a missing component ends in the error below.
        auto* c = dynamic_cast<C*>(FindComponentWhere(o, [](Component& k) { return dynamic_cast<C*>(&k) != nullptr; }));
        if (!c) throw FieldError("object " + PathOf(o) + " has no " + ComponentTypeName(typeid(C)));
        out = Handle<C>(c);
    }
    static Json Write(const Handle<C>& v, const LoadContext*) {
        if (!v) return nullptr;
        // Names the carrying object, not the component; Read finds the component again by its
        // type.
        return PathOf(*OwnerOf(*v.Get()));
    }
    static SceneObject* ObjectAt(const Handle<C>& v, int) { return v ? OwnerOf(*v.Get()) : nullptr; }
    static void Remap(Handle<C>& v, const Remapping& r) {
        if (!v) return;
        auto it = r.find(v.Get());
        if (it != r.end()) v = Handle<C>(dynamic_cast<C*>(it->second));
    }
};

// Assets (pictures, sounds, fonts): an asset path relative to the assets folder, or null.
template <class A>
struct FieldCodec<std::shared_ptr<A>> {
    static constexpr bool kIsReference = false;
    static constexpr bool kIsList = false;
    static void Read(std::shared_ptr<A>& out, const Json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        if (!v.is_string()) throw FieldError("expected an asset path, found " + JsonKindName(v));
        // The cast is right only because the type index of A goes along with the path, so that the
        // asset is loaded as an A.
        out = std::static_pointer_cast<A>(ctx.LoadAsset(std::type_index(typeid(A)), v.get<std::string>()));
    }
    static Json Write(const std::shared_ptr<A>& v, const LoadContext* ctx) {
        if (!v) return nullptr;
        // Without a context the path cannot be looked up, so the text "<asset>" is written; it is
        // for display, as Read would take it for a path.
        return ctx ? Json(ctx->AssetPath(v.get())) : Json("<asset>");
    }
    static SceneObject* ObjectAt(const std::shared_ptr<A>&, int) { return nullptr; }
    static void Remap(std::shared_ptr<A>&, const Remapping&) {}
};

template <class E>
struct FieldCodec<std::vector<E>> {
    static constexpr bool kIsReference = FieldCodec<E>::kIsReference;
    static constexpr bool kIsList = true;
    static void Read(std::vector<E>& out, const Json& v, LoadContext& ctx) {
        if (!v.is_array()) throw FieldError("expected a list, found " + JsonKindName(v));
        // Entries are read into a list of their own and moved over once all have succeeded, so a
        // bad entry 3 leaves the old list whole. E must be default-constructible, as the slots are
        // made first.
        std::vector<E> result(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            try {
                FieldCodec<E>::Read(result[i], v[i], ctx);
            } catch (const FieldError& e) {
                // Nested lists build up a trail: a bad number at [1][0] reads "entry 1: entry 0:
                // expected a number, ...".
                throw FieldError("entry " + std::to_string(i) + ": " + e.what());
            }
        }
        out = std::move(result);
    }
    static Json Write(const std::vector<E>& v, const LoadContext* ctx) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(FieldCodec<E>::Write(e, ctx));
        return a;
    }
    static SceneObject* ObjectAt(const std::vector<E>& v, int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= v.size()) return nullptr;
        // Only one index is carried, so a list inside a list gets -1 and finds no object.
        return FieldCodec<E>::ObjectAt(v[static_cast<std::size_t>(index)], -1);
    }
    static void Remap(std::vector<E>& v, const Remapping& r) {
        for (auto& e : v) FieldCodec<E>::Remap(e, r);
    }
};

// std::vector<bool> is not a container of bools; lists of flags use this codec.
template <>
struct FieldCodec<std::vector<bool>> : ValueCodecBase<std::vector<bool>> {
    // The general list codec reads into a bool&, which cannot bind to the packed bits of this
    // vector, so flag lists have their own loop.
    static void Read(std::vector<bool>& out, const Json& v, LoadContext& ctx);
    static Json Write(const std::vector<bool>& v, const LoadContext*);
};

}  // namespace engine
