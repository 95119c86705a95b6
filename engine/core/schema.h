/*
 * Builds the reflection table from member pointers: every builder call makes one FieldInfo or
 * MethodInfo, whose lambdas cast the Component back to T, and appends it to info_. Values pass
 * between JSON and members through FieldCodec, picked by the member's type at compile time. Each
 * builder returns the schema, so calls chain and entries keep the order of the calls.
 */
#pragma once
// What Describe bodies use: the definitions of Schema's members (engine/core/type_info.h
// declares them), with the field codecs they convert values with.
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/field_codec.h"
#include "engine/core/json.h"
#include "engine/core/type_info.h"

namespace engine {

template <class T>
template <class F, class C>
    requires std::is_base_of_v<C, T>
Schema<T>& Schema<T>::Field(std::string name, F C::*member) {
    FieldInfo f;
    f.name = std::move(name);
    // The casts here and below are unchecked: an entry may only be used with a component that
    // really is a T.
    f.read = [member](Component& c, const Json& v, LoadContext& ctx) {
        FieldCodec<F>::Read(static_cast<T&>(c).*member, v, ctx);
    };
    f.write = [member](const Component& c, const LoadContext* ctx) {
        return FieldCodec<F>::Write(static_cast<const T&>(c).*member, ctx);
    };
    // Other fields leave objectAt empty, so callers must test it before calling it.
    if constexpr (FieldCodec<F>::kIsReference) {
        f.objectAt = [member](const Component& c, int index) {
            return FieldCodec<F>::ObjectAt(static_cast<const T&>(c).*member, index);
        };
        f.isList = FieldCodec<F>::kIsList;
    }
    f.remap = [member](Component& c, const Remapping& r) { FieldCodec<F>::Remap(static_cast<T&>(c).*member, r); };
    // The pointer leads into the component itself and is good only while that component lives.
    if constexpr (std::is_same_v<F, Color>) f.color = [member](Component& c) { return &(static_cast<T&>(c).*member); };
    // Names are not checked for duplicates; FindField returns the first match.
    info_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
template <class R, class C>
    requires std::is_base_of_v<C, T>
Schema<T>& Schema<T>::Method(std::string name, R (C::*fn)()) {
    MethodInfo m;
    m.name = std::move(name);
    m.call = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
    info_.methods.push_back(std::move(m));
    return *this;
}

template <class T>
template <class R, class C, class A>
    requires std::is_base_of_v<C, T>
Schema<T>& Schema<T>::Method(std::string name, R (C::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    MethodInfo m;
    m.name = std::move(name);
    m.takesArgument = true;
    // The returned call owns a copy of the converted value, so it can run many times without the
    // JSON. The copy is const inside the lambda, so a method taking a non-const reference does not
    // compile.
    m.bind = [fn](const Json& arg, LoadContext& ctx) -> std::function<void(Component&)> {
        Arg value{};
        FieldCodec<Arg>::Read(value, arg, ctx);
        return [fn, value](Component& c) { (static_cast<T&>(c).*fn)(value); };
    };
    info_.methods.push_back(std::move(m));
    return *this;
}

template <class T>
Schema<T>& Schema<T>::Action(std::string name, std::function<void(T&)> action) {
    MethodInfo m;
    m.name = std::move(name);
    m.call = [action = std::move(action)](Component& c) { action(static_cast<T&>(c)); };
    info_.methods.push_back(std::move(m));
    return *this;
}

}  // namespace engine
