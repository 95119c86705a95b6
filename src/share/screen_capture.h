#pragma once
// What the screenshot component needs from the renderer: a capture of the frame to a PNG file
// and a read-back of the rendered frame (the frame's size comes from engine::Screen). A world
// service (world.Get<ScreenCapture>()): the game's set-up adapts the renderer to it, and tests
// provide a recording one.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/media/picture.h"

namespace game {

// What became of one capture to file, filled in on the main thread at the end of a later frame.
struct CaptureOutcome {
    bool finished = false;
    std::string error;  // why the file was not written; empty when it was (or while unfinished)
    bool Failed() const { return finished && !error.empty(); }
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Captures the frame being rendered, once it is finished, and writes it as a PNG file at
    // `path`. Returns at once, before the file exists; the file appears complete or not at all,
    // and the outcome says which once it is known.
    virtual std::shared_ptr<const CaptureOutcome> CaptureToFile(const std::filesystem::path& path) = 0;
    // The frame rendered last, row 0 at the top. Called at the end of a frame it gives that
    // frame as it was drawn.
    virtual engine::Picture ReadFrame() = 0;
};

}  // namespace game
