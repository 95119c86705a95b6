#pragma once
// A small tmpfs of a test's own, for full-disk and small-disk cases; unmounted when done.
// Mounting needs root: elsewhere Mounted() is false and the test is skipped.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace server::testing {

class SmallDisk {
  public:
    // `size` as tmpfs takes it: "4m", "64m".
    explicit SmallDisk(const std::filesystem::path& at, const std::string& size = "4m") : path_(at) {
        std::filesystem::create_directories(path_);
        mounted_ = ::mount("tullo-test", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

    // Writes a file until the disk is full, to the last byte.
    void Fill() {
        std::FILE* file = std::fopen((path_ / "filler").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::setvbuf(file, nullptr, _IONBF, 0);
        const std::string block(64 * 1024, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            while (std::fwrite(block.data(), 1, size, file) == size) {
            }
            std::clearerr(file);
        }
        std::fclose(file);
    }
    void Free() { std::filesystem::remove(path_ / "filler"); }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace server::testing
