#pragma once
// The engine's JSON type, declared only: enough for a header to name it in declarations, as the
// component headers do for RuntimeState and the field table. A file that makes, reads or copies
// JSON values includes engine/core/json.h.
#include <nlohmann/json_fwd.hpp>

namespace engine {
using Json = nlohmann::ordered_json;
}
