/*
 * Checks the addresses given as settings and ties each setting to a field of a scene component.
 * Each row of the table names its checking function, so a bad address throws instead of reaching
 * the scene.
 */
#include "src/game_settings.h"

#include <stdexcept>

#include "engine/net/url_scheme.h"

namespace game {

std::string WebAddress(const std::string& text) {
    // An http(s) address with a host has an origin; white space would be sent as it stands.
    const bool spaced = text.find_first_of(" \t\r\n") != std::string::npos;
    if (engine::UrlOrigin(text).empty() || spaced)
        throw std::invalid_argument("expected a web address, for instance https://tullo.example.org/");
    return text;
}

std::string BackendAddress(const std::string& text) {
    std::string address = WebAddress(text);
    if (address.back() != '/') address += '/';
    return address;
}

std::vector<engine::SceneSetting> GameSettings() {
    return {
        {"base-url", "URL", "Backend API address, ending in /tullo/api/ (for instance http://127.0.0.1:8080/tullo/api/)",
         "APIManager", "Baseurl", BackendAddress},
        {"probe-url", "URL", "Address fetched to check that the network is up", "InternetCheck", "probeUrl", WebAddress},
        {"store-page-url", "URL", "The store page that \"Rate us\" opens", "Tullo", "storePageUrl", WebAddress},
        {"website-url", "URL", "The web site that \"Visit us\" opens", "Tullo", "websiteUrl", WebAddress},
    };
}

}  // namespace game
