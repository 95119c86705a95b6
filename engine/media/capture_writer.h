#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/picture.h"
#include "engine/media/png_encode.h"

namespace engine {

// Writes pictures as PNG files on a worker thread of its own, so a screen capture costs the
// frame that asked for it nothing but handing the picture over. Where no thread can be started
// (the browser) each capture is written by Write itself.
//
// Each file is written under "<path>.tmp-<unique>" next to the target and renamed onto it once
// complete, so anyone polling for the path finds either nothing, the previous file, or the whole
// new one, never a partial file.
//
// A capture queued for a path that already has a capture waiting (not yet started) replaces
// that one's picture: the older file would have been overwritten at once anyway, and this keeps
// memory bounded when captures come faster than they can be written.
//
// The destructor finishes every queued capture, then joins the worker.
class CaptureWriter {
  public:
    // Called on the worker thread, once per failed capture, with a message that names the path,
    // the OS error and what to do. Must be safe to call from that thread. Without one, the
    // messages go to standard error.
    using ErrorHandler = std::function<void(const std::string& message)>;
    // Told, on the worker thread, once the capture is written (an empty message) or has failed
    // (the message given to the error handler too).
    using Finished = std::function<void(const std::string& error)>;

    explicit CaptureWriter(ErrorHandler onError);
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Queues the picture to be written to `target`; returns at once. The target's folder must
    // exist. `finished`, when given, is told the outcome (also when a later capture for the
    // same target took this one's place: then it is that capture's outcome).
    void Write(Picture picture, std::filesystem::path target, Finished finished = {});

    // Captures queued or being written.
    std::size_t Pending() const;

    // Blocks until every capture queued so far has been written (or has failed).
    void WaitIdle();

  private:
    struct Job {
        Picture picture;
        std::filesystem::path target;
        std::vector<Finished> finished;
    };

    void Run();
    // Takes the first queued job and writes it, with `lock` released meanwhile.
    void WriteNext(std::unique_lock<std::mutex>& lock);
    // Empty when the file was written; otherwise the message that says why not.
    std::string WriteOne(const Job& job, std::uint64_t sequence);
    void Report(const std::string& message) const;

    const ErrorHandler onError_;
    // Makes temporary names unique across writers and processes sharing a folder.
    const std::string tempTag_;

    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool busy_ = false;  // the worker holds a job taken off the queue
    bool stopping_ = false;
    std::uint64_t sequence_ = 0;  // numbers the temporary files

    // Started in the constructor's body, once every member is constructed. Without one (no
    // threads, as in the browser) Write writes on the caller.
    std::thread worker_;
};

}  // namespace engine
