#pragma once
// Plays a DrawTrace back with nothing but SDL: a hidden window of the trace's frame size with
// SDL's software renderer, the trace's textures made from its pixels in their own formats, and
// each frame the trace's calls replayed into a target texture and flushed. The floor for what
// drawing that frame costs (bench/game/bare_sdl_draw), and a check that a trace holds the frame.
#include <memory>

#include "engine/media/picture.h"
#include "bench/render/draw_trace/draw_trace.h"

namespace bench {

class DrawTracePlayer {
public:
    // Throws std::runtime_error saying what SDL could not make.
    explicit DrawTracePlayer(DrawTrace trace);
    ~DrawTracePlayer();
    DrawTracePlayer(const DrawTracePlayer&) = delete;
    DrawTracePlayer& operator=(const DrawTracePlayer&) = delete;

    // Draws the frame once, in full.
    void Draw();
    // The frame drawn last (8-bit RGBA).
    engine::Picture ReadFrame();

    const DrawTrace& trace() const { return trace_; }

private:
    struct Sdl;
    DrawTrace trace_;
    std::unique_ptr<Sdl> sdl_;
};

}  // namespace bench
