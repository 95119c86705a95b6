#pragma once
// The engine's JSON type: keeps members in document order.
#include <nlohmann/json.hpp>

namespace engine {
using Json = nlohmann::ordered_json;
}
