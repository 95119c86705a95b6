#pragma once
// The world runs one scene on one thread in a fixed frame order:
//
//   1 advance time            4 physics (trigger events)      7 routines whose wait is over
//   2 Start of new behaviours 5 Update of every behaviour     8 render
//   3 input                   6 delayed and repeating calls   9 end of frame: end-of-frame routines,
//                                                               captures, store commit, scene load
//
// Modules (input, physics, render, net, ...) hook into their phase with AddHook and offer
// themselves to components as services (Provide / Get).
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/behaviour.h"
#include "engine/core/guard_label.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/routine_runner.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"

namespace engine {

class Prefs;
struct FieldOverride;
struct SceneDocument;

// Commit runs after EndOfFrame, so what end-of-frame work writes is saved with its frame.
enum class Phase { Input, Physics, BeforeRoutines, Render, EndOfFrame, Commit, SceneUnloaded };

class World {
public:
    struct Options {
        Clock clock = Clock::Fixed(1.0 / 60.0);
        std::optional<std::uint64_t> seed;  // none: a random seed
        Logger::Options log;
        std::filesystem::path assetsRoot = ".";
    };

    World(const TypeRegistry& types, Options options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Scenes. The source turns a scene name into its document (usually a file).
    void SetSceneSource(std::function<SceneDocument(const std::string& name)> source);
    // Values applied to every component of the named type on every load, after the scene's own.
    void SetOverrides(std::vector<FieldOverride> overrides);
    // Loads now, replacing the current scene; throws SceneError (engine/core/scene_loader.h)
    // for a bad scene.
    void LoadSceneNow(const std::string& name);
    void LoadSceneNow(const SceneDocument& doc);
    // Loads at the end of the current frame (what the game's reset uses).
    void LoadScene(const std::string& name) { pendingLoad_ = name; }
    Scene* scene() const { return scene_.get(); }

    // One frame.
    void Step();
    // Asks the main loop to end after this frame (the window was closed, or `quit`).
    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    const Time& time() const { return time_; }
    const Clock& clock() const { return clock_; }
    Logger& log() { return log_; }
    Random& random() { return random_; }
    // The persistent store, a service the store module provides (SetUpPrefs in
    // engine/store/prefs.h); the world itself knows nothing of it.
    template <class P = Prefs>
    P& prefs() const {
        return P::Of(*this);
    }
    AssetCache& assets() { return assets_; }
    const TypeRegistry& types() const { return types_; }
    Scheduler& scheduler() { return scheduler_; }
    RoutineRunner& routines() { return routines_; }

    // Runs f, turning anything it throws into an error log line that names `what`.
    void Guard(const GuardLabel& what, const std::function<void()>& f);

    void AddHook(Phase phase, std::function<void()> hook) { hooks_.push_back({phase, std::move(hook)}); }

    template <class T>
    T& Provide(std::unique_ptr<T> service) {
        T& ref = *service;
        auto holder = std::make_unique<ServiceHolder<T>>();
        holder->value = std::move(service);
        services_[std::type_index(typeid(T))] = holder.get();
        serviceOrder_.push_back(std::move(holder));
        return ref;
    }
    template <class T>
    T* Find() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<ServiceHolder<T>*>(it->second)->value.get();
    }
    template <class T>
    T& Get() const {
        if (T* s = Find<T>()) return *s;
        throw std::runtime_error("the " + DemangledTypeName(typeid(T).name()) + " service is not available in this world");
    }

    // Called by the object model.
    void OnComponentAdded(Component& c);
    void AwakeNow(Behaviour& b);

private:
    struct ServiceBase {
        virtual ~ServiceBase() = default;
    };
    template <class T>
    struct ServiceHolder : ServiceBase {
        std::unique_ptr<T> value;
    };
    struct Hook {
        Phase phase;
        std::function<void()> run;
    };

    void RunHooks(Phase phase);
    void StartPending();
    void UpdateAll();
    void UnloadScene();
    void InstallScene(std::unique_ptr<Scene> scene, std::vector<Behaviour*> awakeOrder);
    RoutineRunner::Guard MakeGuard();

    const TypeRegistry& types_;
    Clock clock_;
    Time time_;
    Logger log_;
    Random random_;
    AssetCache assets_;
    Scheduler scheduler_;
    RoutineRunner routines_;
    std::vector<Hook> hooks_;
    std::unordered_map<std::type_index, ServiceBase*> services_;
    std::vector<std::unique_ptr<ServiceBase>> serviceOrder_;

    std::function<SceneDocument(const std::string&)> sceneSource_;
    std::vector<FieldOverride> overrides_;
    std::optional<std::string> pendingLoad_;
    std::unique_ptr<Scene> scene_;
    std::vector<Handle<Behaviour>> behaviours_;    // creation order
    std::vector<Handle<Behaviour>> pendingStart_;  // not started yet
    std::vector<Handle<Behaviour>> startingNow_;   // StartPending's scratch, kept for its capacity
    bool quitRequested_ = false;
    bool loading_ = false;                          // components added now get Awake from the loader
};

}  // namespace engine
