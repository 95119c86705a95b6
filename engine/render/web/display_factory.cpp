// The browser display: the page's canvas, which the page sizes to the screen; SDL follows it at
// the device pixel ratio.
#include "engine/render/sdl_display.h"

namespace engine {

std::unique_ptr<Display> MakePlatformDisplay(const DisplaySetup& setup) {
    return MakeSdlDisplay(setup, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

}  // namespace engine
