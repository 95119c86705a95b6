#pragma once
// The connectivity probe: one GET of a well-known public page. When it fails, the
// no-internet panel is shown; when it succeeds, the panel is hidden and the backend client
// throws away its seven lists and runs its start-up sequence again.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"

namespace game {

class InternetCheck : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "InternetCheck";
    static void Describe(engine::Schema<InternetCheck>& s);

    // The shared instance: the first component created registers itself.
    static inline engine::Handle<InternetCheck> instance;

    engine::Handle<engine::SceneObject> Nointernet;  // the no-internet panel
    std::string probeUrl = "https://www.wikipedia.org/";

    void Awake() override;

    // Starts one probe and returns at once; it finishes in a later frame. Probes are not
    // serialised: each call runs its own.
    void CheckInternet();

private:
    // Told the probe's result; the callback CheckInternet passes does nothing with it.
    engine::Routine checkInternetConnection(std::function<void(bool)> action);

    std::function<void(bool)> action_;
};

}  // namespace game
