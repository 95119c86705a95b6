#pragma once
// Reading drawn frames back as pictures, and screen captures: the frames asked for are read
// back at the end of their frame and handed to a CaptureWriter, which encodes and writes them
// as PNG files on its own thread. Internal to the renderer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/media/capture_writer.h"
#include "engine/media/picture.h"
#include "engine/render/sdl_handles.h"

namespace engine {

class World;

// The frame drawn last: where it is, its size, and which it is (frames drawn so far).
struct DrawnFrame {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // nullptr before the first frame
    int width = 0, height = 0;
    std::int64_t number = 0;
};

class FrameCapture {
public:
    using Finished = std::function<void(const std::string& error)>;

    explicit FrameCapture(World& world);
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // See Renderer::ReadFrame and TakeFrame.
    const Picture& Read(const DrawnFrame& frame);
    Picture Take(const DrawnFrame& frame);

    // See Renderer::CaptureScreenshotToFile: the frame is read at the next EndOfFrame.
    void Ask(const std::string& path, Finished finished);
    std::size_t Pending() const;
    void WaitForAll();
    bool SaveNow(const DrawnFrame& frame, const std::filesystem::path& path, std::string& error);
    // Reads the frame for the captures asked for and hands them to the writer; tells the
    // outcomes of earlier ones.
    void EndOfFrame(const DrawnFrame& frame);

private:
    void ReportErrors();
    std::filesystem::path PathFor(const std::string& path) const;

    World& world_;
    Picture readBack_;
    std::int64_t readBackOf_ = -1;  // the frame number readBack_ holds

    struct Request {
        std::filesystem::path path;
        Finished finished;
    };
    std::vector<Request> requests_;
    mutable std::mutex errorsMutex_;
    std::vector<std::string> errors_;  // from the writer's thread
    // Outcomes from the writer's thread, told on the main thread at the end of a frame.
    std::vector<std::pair<Finished, std::string>> outcomes_;
    CaptureWriter writer_;  // last: its thread stops first
};

// ARGB8888 as a little-endian machine stores it (B, G, R, A) into RGBA32 (R, G, B, A), in
// place, in slices on a few threads when the buffer is frame-sized.
void SwapRedAndBlueInSlices(std::uint8_t* pixels, std::size_t count);

}  // namespace engine
