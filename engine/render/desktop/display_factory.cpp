// The desktop display: a resizable window.
#include "engine/render/sdl_display.h"

namespace engine {

std::unique_ptr<Display> MakePlatformDisplay(const DisplaySetup& setup) { return MakeSdlDisplay(setup, SDL_WINDOW_RESIZABLE); }

}  // namespace engine
