#pragma once
// Behaviours: components with a life cycle, driven by the frame loop.
//
//   Awake      when the scene creates the component
//   Start      once, just before its first frame, only while active and enabled
//   Update     every frame while active and enabled
//   OnDestroy  when its object is destroyed (a scene reload destroys everything)
// plus pointer and trigger events, delayed calls by method name, and routines.
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {

class Collider2D;
class Logger;
class Prefs;
class Random;
struct Time;

class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other) {}
    ~Behaviour() override = default;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}
    // Pointer events on this object's collider: the press, every frame while held, the release.
    virtual void OnPointerDown() {}
    virtual void OnDrag() {}
    virtual void OnPointerUp() {}
    // Another collider began to overlap this object's trigger collider.
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}

    // Delayed calls of one of this behaviour's methods, by its registered name.
    void Invoke(std::string_view method, double delaySeconds);
    // First call after firstDelaySeconds, then one every periodSeconds until cancelled.
    void InvokeRepeating(std::string_view method, double firstDelaySeconds, double periodSeconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;

    // Routines: run at once up to their first wait, then resumed by the frame loop.
    void StartCoroutine(Routine routine);
    void StopAllCoroutines();

    // The world's services, for brevity in game code.
    void Log(std::string_view line) const;
    void LogError(std::string_view line) const;
    template <class P = Prefs>
    P& prefs() const {
        return P::Of(world());
    }
    Random& random() const;
    const Time& time() const;

    bool started() const { return started_; }

private:
    friend class World;
    bool started_ = false;
    bool awoken_ = false;
};

}  // namespace engine
