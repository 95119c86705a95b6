#pragma once
// The frame's size in pixels, as components read it (a world service kept by the renderer;
// it changes when the window is resized).
namespace engine {

struct Screen {
    int width = 0;
    int height = 0;
};

}  // namespace engine
