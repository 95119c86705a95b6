#pragma once

#include <cstdint>
#include <future>
#include <vector>

#include "engine/media/picture.h"
#include "engine/media/png_encode.h"

namespace engine {

// A PNG encoding of a copy of a picture, run on a thread of its own from the moment the job is
// made, so that the frame that later needs the file does not pay for the encoding. Start it
// early (when the picture is taken), take the file when it is needed:
//
//   job = std::make_unique<PngEncodeJob>(capture);   // copies the picture, returns at once
//   ...
//   if (job->Encodes(capture)) png = job->Take();    // done by now; waits if not
//
// When no thread can be started, the encoding runs in Take instead. The destructor waits for an
// encoding still running.
class PngEncodeJob {
public:
    explicit PngEncodeJob(const Picture& picture, PngEncoder encoder = PngEncoder::Fast);
    ~PngEncodeJob() = default;
    PngEncodeJob(const PngEncodeJob&) = delete;
    PngEncodeJob& operator=(const PngEncodeJob&) = delete;

    // Whether the job encodes a picture equal to this one (size and every pixel).
    bool Encodes(const Picture& picture) const { return picture == picture_; }
    // The file, as EncodePng makes it (empty when it cannot); waits for it if need be. Once:
    // later calls return an empty vector.
    std::vector<std::uint8_t> Take();

private:
    const Picture picture_;  // read by the encoding thread; never changed
    // Declared after the picture, so destroyed first: a future from std::async waits for its
    // thread, and the picture outlives the encoding.
    std::future<std::vector<std::uint8_t>> file_;
};

}  // namespace engine
