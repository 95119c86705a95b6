#pragma once
// The display every platform builds on SDL: each platform's MakePlatformDisplay picks the window
// flags (a resizable desktop window; the browser's canvas at the device pixel ratio).
#include <SDL.h>

#include <memory>

#include "engine/render/display.h"

namespace engine {

std::unique_ptr<Display> MakeSdlDisplay(const DisplaySetup& setup, Uint32 windowFlags);

}  // namespace engine
