// The browser display: the page's canvas, which the page sizes to the screen; SDL follows it at
// the device pixel ratio. The canvas is the only display a page has, so --headless still draws
// there (a headless browser already runs without a screen): the page shows what a player sees
// and the browser's touches reach the game through SDL's canvas events.
#include "engine/render/sdl_display.h"

namespace engine {

std::unique_ptr<Display> MakePlatformDisplay(const DisplaySetup& setup) {
    DisplaySetup onCanvas = setup;
    onCanvas.headless = false;
    return MakeSdlDisplay(onCanvas, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

}  // namespace engine
