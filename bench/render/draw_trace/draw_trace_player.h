#pragma once
// Plays a DrawTrace back with nothing but SDL: a hidden window of the trace's frame size with
// SDL's software renderer, the trace's textures made from its pixels in their own formats, and
// each frame the trace's calls replayed into a target texture and flushed. The floor for what
// drawing that frame costs (bench/game/bare_sdl_draw), and a check that a trace holds the frame.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/media/picture.h"
#include "bench/render/draw_trace/draw_trace.h"

namespace bench {

class DrawTracePlayer {
public:
    // Throws std::runtime_error saying what SDL could not make. `shown`: in a window on the
    // screen, each frame presented (Present), as the game presents its frames.
    explicit DrawTracePlayer(DrawTrace trace, bool shown = false);
    ~DrawTracePlayer();
    DrawTracePlayer(const DrawTracePlayer&) = delete;
    DrawTracePlayer& operator=(const DrawTracePlayer&) = delete;

    // Draws every frame of the trace once, one over the other (a trace of one frame: it in full).
    void Draw();
    // Shows the frame drawn last in the window, as the game does: the frame's texture copied
    // into the window and presented.
    void Present();
    // Draws the trace's next frame and shows it as the game did: only the rectangles it drew
    // again, or all of it. After the last frame the second comes again (the first, drawn in
    // full, is what the others were drawn over).
    void PlayNextFrame();
    std::size_t frameCount() const { return frameEnds_.size(); }
    // The frame drawn last (8-bit RGBA).
    engine::Picture ReadFrame();

    const DrawTrace& trace() const { return trace_; }

private:
    struct Sdl;
    // Plays ops [from, to): draws them and, with `show`, shows what their Shown ops name.
    void Play(std::size_t from, std::size_t to, bool show);
    DrawTrace trace_;
    std::unique_ptr<Sdl> sdl_;
    bool shown_;  // in a window on the screen
    std::vector<std::size_t> frameEnds_;  // one past each frame's last op
    std::size_t nextFrame_ = 0;
};

}  // namespace bench
