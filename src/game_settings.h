#pragma once
// What the game takes from its command line and from tullo.conf: the backend's address, the
// network probe's, the store page and the web site, each into its scene field.
#include <string>
#include <vector>

#include "engine/runtime/application.h"

namespace game {

std::vector<engine::SceneSetting> GameSettings();

// An http:// or https:// address with a host; throws std::invalid_argument otherwise.
std::string WebAddress(const std::string& text);
// The backend's API address: a web address, with the final slash the endpoint names are
// appended to added when it is missing.
std::string BackendAddress(const std::string& text);

}  // namespace game
