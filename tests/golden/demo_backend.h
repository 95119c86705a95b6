#pragma once
// The real tullo-server for the golden frames: its demo coupons, and a wall of posts whose
// pictures are drawn here, the same on every run, so the wall looks the same in every frame.
#include <filesystem>
#include <memory>
#include <string>

#include "tests/harness/child_process.h"

namespace golden {

class DemoBackend {
public:
    // Starts the server with its data in `folder` and posts `posts` pictures to its wall, the
    // first one oldest. Throws std::runtime_error, with the server's log, when either fails.
    DemoBackend(const std::filesystem::path& folder, int posts);
    ~DemoBackend();
    DemoBackend(const DemoBackend&) = delete;
    DemoBackend& operator=(const DemoBackend&) = delete;

    const std::string& Url() const { return url_; }  // "http://127.0.0.1:PORT"

private:
    std::filesystem::path folder_;
    std::unique_ptr<engine::test::ChildProcess> server_;
    std::string url_;
};

}  // namespace golden
