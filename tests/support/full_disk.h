#pragma once

namespace engine::test {

// A disk that can run out of space, for the store's tests: while a FullDisk lives, SQLite's
// default file system is a thin layer over the real one, and while it is filled every write to a
// file opened through it fails as a full disk does ("database or disk is full"). Reads, locks and
// everything else pass through. Files opened before it was made, or after it is gone, are not
// affected. One at a time; main thread, like the store.
class FullDisk {
  public:
    FullDisk();
    ~FullDisk();

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void Fill();
    void Free();
};

}  // namespace engine::test
