/*
 * Takes a scene from document to teardown: it is built, installed in place of the old one, stepped
 * frame by frame and unloaded. Behaviours are tracked by handles in behaviours_ and pendingStart_,
 * so one destroyed midway is skipped instead of dereferenced. A loaded behaviour gets Awake at
 * installation, Start in a following Step once it is enabled and shown, and Update only after
 * Start. These calls and the hooks run through Guard, so an exception costs a log line and not the
 * frame.
 */
#include "engine/core/world.h"

#include "engine/core/json.h"
#include "engine/core/scene_loader.h"

namespace engine {

World::World(const TypeRegistry& types, Options options)
    : types_(types),
      clock_(options.clock),
      log_(options.log),
      random_(options.seed ? Random(*options.seed) : Random()),
      assets_(options.assetsRoot) {}

void World::SetSceneSource(std::function<SceneDocument(const std::string& name)> source) { sceneSource_ = std::move(source); }

void World::SetOverrides(std::vector<FieldOverride> overrides) { overrides_ = std::move(overrides); }

World::~World() {
    // The scene goes before the services, which OnDestroy and the SceneUnloaded hooks may still
    // use.
    UnloadScene();
    // Services go in the reverse order of their arrival: later ones may use earlier ones.
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
}

void World::Guard(const GuardLabel& what, const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        log_.Error(what.Text() + ": " + e.what());
    } catch (...) {
        log_.Error(what.Text() + ": stopped by an unknown error");
    }
}

RoutineRunner::Guard World::MakeGuard() {
    return [this](const GuardLabel& what, const std::function<void()>& f) { Guard(what, f); };
}

void World::OnComponentAdded(Component& c) {
    auto* b = dynamic_cast<Behaviour*>(&c);
    if (!b || loading_) return;  // a scene being loaded registers its behaviours when installed
    behaviours_.emplace_back(b);
    pendingStart_.emplace_back(b);
}

void World::AwakeNow(Behaviour& b) {
    // Marked before the call, so an Awake that throws or leads back here does not run twice.
    if (b.awoken_) return;
    b.awoken_ = true;
    Guard({b.TypeName(), ".Awake"}, [&] { b.Awake(); });
}

void World::LoadSceneNow(const std::string& name) {
    if (!sceneSource_) throw SceneError("cannot load scene \"" + name + "\": no scene source is set");
    LoadSceneNow(sceneSource_(name));
}

void World::LoadSceneNow(const SceneDocument& doc) {
    LoadedScene loaded;
    // While this is set, OnComponentAdded ignores new behaviours. It must be reset on failure too,
    // or behaviours added later would never be registered.
    loading_ = true;
    try {
        // The current scene is untouched until the new one is built, so a document that fails to
        // build leaves it running.
        loaded = BuildScene(*this, doc, overrides_);
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
    InstallScene(std::move(loaded.scene), std::move(loaded.awakeOrder));
}

void World::UnloadScene() {
    // With no scene the SceneUnloaded hooks do not run either, so the first load does not trigger
    // them.
    if (!scene_) return;
    // Routines and pending calls first, while their owners still exist; then OnDestroy; then
    // the objects themselves, which turns every handle to them false.
    routines_.Clear();
    scheduler_.Clear();
    for (auto& h : behaviours_)
        if (Behaviour* b = h.Get()) Guard({b->TypeName(), ".OnDestroy"}, [&] { b->OnDestroy(); });
    behaviours_.clear();
    pendingStart_.clear();
    scene_.reset();
    // scene() is already null when these hooks run.
    RunHooks(Phase::SceneUnloaded);
}

void World::InstallScene(std::unique_ptr<Scene> scene, std::vector<Behaviour*> awakeOrder) {
    UnloadScene();
    scene_ = std::move(scene);
    // All are registered before the first Awake, so behaviours that an Awake adds come after the
    // scene's own.
    for (Behaviour* b : awakeOrder) {
        behaviours_.emplace_back(b);
        pendingStart_.emplace_back(b);
    }
    for (Behaviour* b : awakeOrder) AwakeNow(*b);
}

void World::RunHooks(Phase phase) {
    for (std::size_t i = 0; i < hooks_.size(); ++i)
        if (hooks_[i].phase == phase) Guard("engine", hooks_[i].run);
}

void World::StartPending() {
    // Start may create objects whose behaviours start next frame. The two lists trade places
    // and keep their capacity, so a behaviour waiting to be shown costs no allocation a frame.
    startingNow_.swap(pendingStart_);
    for (auto& h : startingNow_) {
        Behaviour* b = h.Get();
        if (!b) continue;
        if (b->enabled && b->sceneObject().activeInHierarchy()) {
            // Set before the call: a Start that throws is logged and not tried again.
            b->started_ = true;
            Guard({b->TypeName(), ".Start"}, [&] { b->Start(); });
        } else {
            pendingStart_.push_back(h);  // starts once it is shown and enabled
        }
    }
    startingNow_.clear();
}

void World::UpdateAll() {
    bool sawDead = false;
    // An Update may add behaviours and so reallocate the list, hence the index. The added ones are
    // reached in this same loop but skipped, as StartPending has not started them yet.
    for (std::size_t i = 0; i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i].Get();
        if (!b) {
            sawDead = true;
            continue;
        }
        if (b->started_ && b->enabled && b->sceneObject().activeInHierarchy())
            Guard({b->TypeName(), ".Update"}, [&] { b->Update(); });
    }
    // Dead handles are removed only after the walk, so that no index shifts during it.
    if (sawDead) std::erase_if(behaviours_, [](const Handle<Behaviour>& h) { return !h; });
}

void World::Step() {
    clock_.Advance(time_);
    const auto guard = MakeGuard();
    StartPending();
    RunHooks(Phase::Input);
    RunHooks(Phase::Physics);
    UpdateAll();
    scheduler_.RunDue(time_.ticks, guard);
    RunHooks(Phase::BeforeRoutines);
    routines_.ResumeDue(time_.ticks, time_.frameCount, guard);
    RunHooks(Phase::Render);
    routines_.ResumeEndOfFrame(time_.ticks, time_.frameCount, guard);
    RunHooks(Phase::EndOfFrame);
    RunHooks(Phase::Commit);
    // Checked last, so the old scene finishes its frame, commit included. Of several requests in
    // one frame the last one wins.
    if (pendingLoad_) {
        const std::string name = std::move(*pendingLoad_);
        // Cleared before loading, so that a LoadScene called from an Awake of the new scene is
        // kept for the next frame.
        pendingLoad_.reset();
        try {
            LoadSceneNow(name);
        } catch (const std::exception& e) {
            log_.Error("cannot load scene \"" + name + "\": " + e.what() + "; the current scene stays");
        }
    }
}

}  // namespace engine
