#include "engine/render/frame_capture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/render/raster_cache.h"

namespace engine {

namespace {

// Two pixels at a time (twice as fast as one at a time; the compiler does not vectorise it).
void SwapRedAndBlue(std::uint8_t* pixels, std::size_t count) {
    constexpr std::uint64_t kKeep = 0xff00ff00ff00ff00ull, kLow = 0x000000ff000000ffull;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t v;
        std::memcpy(&v, pixels + i * 4, 8);
        v = (v & kKeep) | ((v >> 16) & kLow) | ((v & kLow) << 16);
        std::memcpy(pixels + i * 4, &v, 8);
    }
    if (i < count) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

}  // namespace

// The swap is bound by one core's memory bandwidth, and it runs in the frame that asked for
// the read: a frame-sized buffer is cut into slices for a few threads.
void SwapRedAndBlueInSlices(std::uint8_t* pixels, std::size_t count) {
    constexpr std::size_t kMinSlice = 256 * 1024;  // pixels; below this a thread costs more than it saves
    const std::size_t slices = std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), count / kMinSlice});
    if (slices <= 1) return SwapRedAndBlue(pixels, count);
    const std::size_t per = (count / slices + 1) & ~std::size_t{1};
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < slices; ++k) {
        const std::size_t first = std::min(count, k * per), end = std::min(count, (k + 1) * per);
        try {
            helpers.emplace_back([pixels, first, end] { SwapRedAndBlue(pixels + first * 4, end - first); });
        } catch (const std::system_error&) {
            SwapRedAndBlue(pixels + first * 4, end - first);  // no thread to be had: done here
        }
    }
    SwapRedAndBlue(pixels, std::min(count, per));
    for (auto& h : helpers) h.join();
}

FrameCapture::FrameCapture(World& world)
    : world_(world), writer_([this](const std::string& message) {
          std::lock_guard lock(errorsMutex_);
          errors_.push_back(message);
      }) {}

FrameCapture::~FrameCapture() = default;

const Picture& FrameCapture::Read(const DrawnFrame& frame) {
    if (!frame.texture || readBackOf_ == frame.number) return readBack_;
    // The last read's storage is reused when the size is the same: a fresh frame-sized buffer
    // costs as much again in page faults as the read itself.
    const bool sameSize = readBack_.Width() == frame.width && readBack_.Height() == frame.height &&
                          readBack_.Pixels().size() == readBack_.Stride() * static_cast<std::size_t>(frame.height);
    Picture p = sameSize ? std::move(readBack_) : Picture(frame.width, frame.height);
    readBack_ = Picture();
    readBackOf_ = -1;
    SDL_SetRenderTarget(frame.renderer, frame.texture);
    // The frame's own format comes back as a plain copy; SDL's conversion to RGBA on the way
    // costs five times as much as the byte swap below (a capture is read in the frame that asks).
    constexpr bool kLittleEndian = std::endian::native == std::endian::little;
    const Uint32 format = kLittleEndian ? kFramePixelFormat : static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32);
    if (SDL_RenderReadPixels(frame.renderer, nullptr, format, p.Data(), static_cast<int>(p.Stride())) != 0) {
        world_.log().Error("cannot read the rendered frame back: " + sdl::LastError());
        return readBack_;  // no frame rather than a half-read one
    }
    if constexpr (kLittleEndian) SwapRedAndBlueInSlices(p.Data(), p.Pixels().size() / 4);
    readBack_ = std::move(p);
    readBackOf_ = frame.number;
    return readBack_;
}

Picture FrameCapture::Take(const DrawnFrame& frame) {
    Read(frame);
    Picture taken = std::move(readBack_);
    readBack_ = Picture();
    readBackOf_ = -1;
    return taken;
}

std::filesystem::path FrameCapture::PathFor(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_relative())
        if (const DataFolderPath* data = world_.Find<DataFolderPath>()) return data->path / p;
    return p;
}

void FrameCapture::Ask(const std::string& path, Finished finished) {
    if (path.empty()) {
        const std::string error = "screen capture: no file name given; name the PNG file to write";
        world_.log().Error(error);
        if (finished) finished(error);
        return;
    }
    requests_.push_back({PathFor(path), std::move(finished)});
}

std::size_t FrameCapture::Pending() const { return requests_.size() + writer_.Pending(); }

void FrameCapture::WaitForAll() {
    writer_.WaitIdle();
    ReportErrors();
}

void FrameCapture::EndOfFrame(const DrawnFrame& drawn) {
    ReportErrors();
    if (requests_.empty()) return;
    const Picture& frame = Read(drawn);
    std::vector<Request> requests;
    requests.swap(requests_);
    for (auto& r : requests) {
        if (frame.Empty()) {
            const std::string error = "screen capture " + r.path.string() + ": no frame has been drawn yet";
            world_.log().Error(error);
            if (r.finished) r.finished(error);
            continue;
        }
        CaptureWriter::Finished told;
        if (r.finished)
            told = [this, finished = std::move(r.finished)](const std::string& error) {
                std::lock_guard lock(errorsMutex_);
                outcomes_.emplace_back(finished, error);
            };
        writer_.Write(frame, r.path, std::move(told));
    }
}

bool FrameCapture::SaveNow(const DrawnFrame& drawn, const std::filesystem::path& path, std::string& error) {
    const Picture& frame = Read(drawn);
    if (frame.Empty()) {
        error = "no frame has been drawn yet";
        return false;
    }
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        error = "the folder " + folder.string() + " does not exist; create it first";
        return false;
    }
    writer_.Write(frame, path);
    writer_.WaitIdle();
    std::lock_guard lock(errorsMutex_);
    const std::string name = path.string();
    for (auto it = errors_.begin(); it != errors_.end(); ++it)
        if (it->find(name) != std::string::npos) {
            error = *it;
            errors_.erase(it);
            return false;
        }
    return true;
}

void FrameCapture::ReportErrors() {
    std::vector<std::string> errors;
    std::vector<std::pair<Finished, std::string>> outcomes;
    {
        std::lock_guard lock(errorsMutex_);
        errors.swap(errors_);
        outcomes.swap(outcomes_);
    }
    for (auto& e : errors) world_.log().Error(e);
    for (auto& [finished, error] : outcomes) finished(error);
}

}  // namespace engine
