/*
 * Gives the fuzz targets one component, registered beside the widgets, that arbitrary scene JSON
 * can fill in. Describe pairs each JSON key with a member, so a new field goes untested until it
 * is listed there too. The methods cover no argument, an int and a string, and change nothing but
 * number and label.
 */
#pragma once
// A component with a field of every kind the scene loader reads and a few methods buttons can
// call, for the scene and selector targets.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/schema.h"
#include "engine/core/world.h"

namespace fuzz {

struct FuzzProbe : engine::Behaviour {
    static constexpr const char* kTypeName = "Probe";

    std::string label;
    bool flag = false;
    int number = 0;
    float ratio = 0;
    engine::Vec2 size{};
    engine::Vec3 point{};
    engine::Color tint{};
    engine::Handle<engine::SceneObject> other;
    // A reference to a component rather than an object; the selector target's scene points it back
    // at the probe's own object.
    engine::Handle<FuzzProbe> peer;
    std::vector<engine::Handle<engine::SceneObject>> list;
    std::vector<int> numbers;
    std::vector<std::string> names;
    // std::vector<bool> packs its elements and gives out proxies instead of bool&, so it exercises
    // list reading differently from the other vectors.
    std::vector<bool> flags;

    static void Describe(engine::Schema<FuzzProbe>& s) {
        s.Field("label", &FuzzProbe::label)
            .Field("flag", &FuzzProbe::flag)
            .Field("number", &FuzzProbe::number)
            .Field("ratio", &FuzzProbe::ratio)
            .Field("size", &FuzzProbe::size)
            .Field("point", &FuzzProbe::point)
            .Field("tint", &FuzzProbe::tint)
            .Field("other", &FuzzProbe::other)
            .Field("peer", &FuzzProbe::peer)
            .Field("list", &FuzzProbe::list)
            .Field("numbers", &FuzzProbe::numbers)
            .Field("names", &FuzzProbe::names)
            .Field("flags", &FuzzProbe::flags);
        s.Method("Ping", &FuzzProbe::Ping);
        s.Method("Add", &FuzzProbe::Add);
        s.Method("Say", &FuzzProbe::Say);
    }
    void Ping() {}
    void Add(int n) { number += n; }
    void Say(std::string text) { label = std::move(text); }
};

}  // namespace fuzz
