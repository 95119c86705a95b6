#include "engine/media/capture_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace engine {

namespace {

// strerror_r (thread-safe, unlike strerror) comes in two forms: GNU's (glibc with _GNU_SOURCE,
// which g++ always defines) returns the text, which may not be in the buffer; the XSI form
// (musl, Emscripten) returns 0 and fills the buffer. Overloading on the result takes either.
[[maybe_unused]] const char* ErrorText(const char* gnuText, const char*) { return gnuText; }
[[maybe_unused]] const char* ErrorText(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "unknown error";
}

std::string ErrnoText(int error) {
    char buffer[256] = {};
    return ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

std::string MakeTempTag() {
    std::random_device seed;
    constexpr char kHex[] = "0123456789abcdef";
    std::string tag = std::to_string(::getpid()) + "-";
    for (unsigned bits = seed(), i = 0; i < 8; ++i, bits >>= 4) tag += kHex[bits & 0xF];
    return tag;
}

// Owns a file descriptor; closing is explicit where its result matters.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Returns 0 or the errno of a failed close (which can report a failed delayed write).
    int Close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// Returns 0 or the errno that stopped the write.
int WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string WhatToDo(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "free some disk space and capture again";
        case ENOENT:
        case ENOTDIR:
            return "create the folder first, or capture to a folder that exists";
        case EACCES:
        case EPERM:
        case EROFS:
            return "make the folder writable, or capture to another folder";
        case EISDIR:
            return "move away the folder that has the capture's name, or capture under another name";
        default:
            return "check the folder and capture again";
    }
}

}  // namespace

CaptureWriter::CaptureWriter(ErrorHandler onError)
    : onError_(std::move(onError)),
      tempTag_(MakeTempTag()) {
    try {
        worker_ = std::thread(&CaptureWriter::Run, this);
    } catch (const std::system_error&) {
        // No thread to be had (the browser runs the game on one): Write writes at once.
    }
}

CaptureWriter::~CaptureWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void CaptureWriter::Write(Picture picture, std::filesystem::path target, Finished finished) {
    {
        std::lock_guard lock(mutex_);
        for (Job& waiting : queue_) {
            if (waiting.target == target) {
                waiting.picture = std::move(picture);
                if (finished) waiting.finished.push_back(std::move(finished));
                return;
            }
        }
        Job job{std::move(picture), std::move(target), {}};
        if (finished) job.finished.push_back(std::move(finished));
        queue_.push_back(std::move(job));
    }
    if (!worker_.joinable()) {
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) WriteNext(lock);
        return;
    }
    workReady_.notify_one();
}

std::size_t CaptureWriter::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + (busy_ ? 1 : 0);
}

void CaptureWriter::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void CaptureWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to write
        WriteNext(lock);
    }
}

void CaptureWriter::WriteNext(std::unique_lock<std::mutex>& lock) {
    {
        const Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        std::string error;
        try {
            error = WriteOne(job, ++sequence_);
        } catch (const std::exception& e) {
            error = "screen capture: writing " + job.target.string() + " failed: " + e.what() + "; capture again";
        }
        if (!error.empty()) Report(error);
        for (const Finished& told : job.finished) {
            try {
                told(error);
            } catch (...) {
                // As with the error handler: the writer must go on with the queue.
            }
        }
    }
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
}

std::string CaptureWriter::WriteOne(const Job& job, std::uint64_t sequence) {
    const std::string path = job.target.string();
    if (job.picture.Empty())
        return "screen capture: nothing written to " + path + ": the picture is empty; capture a frame first";
    const std::vector<std::uint8_t> png = EncodePng(job.picture);
    if (png.empty())
        return "screen capture: could not encode " + path + " as PNG: out of memory; close other programs and capture again";

    std::filesystem::path temp = job.target;
    temp += ".tmp-" + tempTag_ + "-" + std::to_string(sequence);
    const std::string tempName = temp.string();
    auto fail = [&](std::string_view step, int error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return "screen capture: could not " + std::string(step) + " " + path + " (via " + tempName +
               "): " + ErrnoText(error) + "; " + WhatToDo(error);
    };

    FileDescriptor file(::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.Get() < 0) {
        const int error = errno;
        return "screen capture: could not create " + tempName + " to write " + path + ": " + ErrnoText(error) + "; " +
               WhatToDo(error);
    }
    if (const int error = WriteAll(file.Get(), png); error != 0) return fail("write", error);
    if (const int error = file.Close(); error != 0) return fail("write", error);

    // rename(2) replaces the target in one step: readers see the old file or the new one.
    std::error_code renameError;
    std::filesystem::rename(temp, job.target, renameError);
    if (renameError) return fail("replace", renameError.value());
    return {};
}

void CaptureWriter::Report(const std::string& message) const {
    try {
        if (onError_) {
            onError_(message);
        } else {
            std::cerr << message << '\n';
        }
    } catch (...) {
        // A throwing handler must not take the worker down with the captures still queued.
    }
}

}  // namespace engine
