/*
 * Turns the lifecycle callbacks of a scene component into log lines, so that a test can compare
 * order and time as plain text. The schema lets a scene file fill the fields and lets delayed
 * calls and bindings reach the methods by name. The two static members are shared by every world
 * in the process, so tests that count on them must allow for what earlier ones left.
 */
#pragma once
// A behaviour that writes what happens to it into the log, for the core tests.
#include <iomanip>
#include <sstream>

#include "engine/core/schema.h"
#include "engine/core/world.h"

namespace engine::test {

inline std::string At(const Behaviour& b) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << b.time().time();
    return s.str();
}

struct Probe : Behaviour {
    static constexpr const char* kTypeName = "Probe";
    static inline Handle<Probe> instance;  // class-wide: survives scene reloads
    static inline int loads = 0;

    std::string label;
    bool logUpdates = false;
    int number = 0;
    float ratio = 0;
    Vec3 point{};
    Color tint{};
    Handle<SceneObject> other;
    Handle<Probe> peer;
    std::vector<Handle<SceneObject>> list;
    std::vector<bool> flags;

    static void Describe(Schema<Probe>& s) {
        s.Field("label", &Probe::label)
            .Field("logUpdates", &Probe::logUpdates)
            .Field("number", &Probe::number)
            .Field("ratio", &Probe::ratio)
            .Field("point", &Probe::point)
            .Field("tint", &Probe::tint)
            .Field("other", &Probe::other)
            .Field("peer", &Probe::peer)
            .Field("list", &Probe::list)
            .Field("flags", &Probe::flags);
        s.Method("Ping", &Probe::Ping);
        s.Method("Add", &Probe::Add);
        s.Method("Fail", &Probe::Fail);
        s.Method("Reload", &Probe::Reload);
    }

    void Awake() override {
        // The first live probe keeps the slot. The handle goes false when that probe is destroyed,
        // which lets the next Awake claim it.
        if (!instance) instance = this;
        Log("Awake " + label);
    }
    void Start() override { Log("Start " + label); }
    void Update() override {
        if (logUpdates) Log("Update " + label + " " + At(*this));
    }
    void OnDestroy() override { Log("OnDestroy " + label); }
    void Ping() { Log("Ping " + label + " " + At(*this)); }
    void Add(int n) { number += n; }
    void Fail() {
        Log("Fail before");
        (void)other->name;  // throws when unset
        Log("Fail after");
    }
    void Reload() {
        ++loads;
        // This only requests the load: the probe and its scene live on until the end of the frame.
        world().LoadScene(sceneObject().scene().name());
    }
};

inline void RegisterProbe(TypeRegistry& t) { t.Register<Probe>(); }

}  // namespace engine::test
