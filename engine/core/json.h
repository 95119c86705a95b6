#pragma once
// The engine's JSON type: keeps members in document order.
#include <nlohmann/json.hpp>

#include "engine/core/json_fwd.h"
