#pragma once
// The connectivity probe: one GET of the backend's own health check (the origin of
// APIManager::Baseurl followed by /healthz, unless probeUrl names another address), so that a
// backend that does not answer counts as unreachable even while the internet is up. When it
// fails, the no-internet panel is shown (it says the Tullo server cannot be reached); when it succeeds, the panel is hidden and the backend client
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
    std::string probeUrl;  // empty: the backend's /healthz

    void Awake() override;

    // Starts one probe and returns at once; it finishes in a later frame. Probes are not
    // serialised: each call runs its own.
    void CheckInternet();

    // The address a probe fetches: probeUrl, or the backend's /healthz; empty when neither is
    // known.
    std::string ProbeAddress() const;

private:
    // Told the probe's result; the callback CheckInternet passes does nothing with it.
    engine::Routine checkInternetConnection(std::function<void(bool)> action);

    std::function<void(bool)> action_;
};

}  // namespace game
