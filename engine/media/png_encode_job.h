#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "engine/media/picture.h"
#include "engine/media/png_encode.h"

namespace engine {

// A PNG encoding of a picture, run on a thread of its own from the moment the job is made, so
// that the frame that later needs the file does not pay for the encoding. The picture is
// shared, not copied (a frame-sized copy would cost the capture frame about a millisecond), and
// is never changed: a new capture is a new picture. Start it early (when the picture is taken),
// take the file when it is needed:
//
//   capture = std::make_shared<const Picture>(frame);  // the frame moved in, not copied
//   job = std::make_unique<PngEncodeJob>(capture);     // returns at once
//   ...
//   if (job->Encodes(capture)) png = job->Take();      // done by now; waits if not
//
// When no thread can be started, the encoding runs in Take instead. The destructor waits for an
// encoding still running.
class PngEncodeJob {
public:
    // No picture (null) encodes as an empty one: no file.
    explicit PngEncodeJob(std::shared_ptr<const Picture> picture);
    ~PngEncodeJob() = default;
    PngEncodeJob(const PngEncodeJob&) = delete;
    PngEncodeJob& operator=(const PngEncodeJob&) = delete;

    // Whether the job encodes this very picture (the same capture, not an equal one).
    bool Encodes(const std::shared_ptr<const Picture>& picture) const { return picture && picture == picture_; }
    // The file, as EncodePng makes it (empty when it cannot); waits for it if need be. Once:
    // later calls return an empty vector.
    std::vector<std::uint8_t> Take();

private:
    const std::shared_ptr<const Picture> picture_;  // read by the encoding thread
    // Declared after the picture, so destroyed first: a future from std::async waits for its
    // thread, and the picture outlives the encoding.
    std::future<std::vector<std::uint8_t>> file_;
};

}  // namespace engine
