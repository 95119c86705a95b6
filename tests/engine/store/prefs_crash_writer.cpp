// Helper for the crash test: opens the store given on the command line and saves frames (see
// crash_frames.h) one Commit each, as fast as it can, until it is killed. It continues from the
// last frame found in the store, prints "ready" once the store is open, and exits non-zero only
// if something fails.

#include <unistd.h>

#include <exception>
#include <iostream>

#include "engine/store/prefs.h"
#include "tests/engine/store/crash_frames.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: prefs_crash_writer STORE_FILE\n";
        return 64;
    }
    try {
        auto store = engine::Prefs::Open(argv[1], [](const std::string& line) { std::cerr << line << '\n'; });
        const std::string problem = engine::test::CheckFrames(*store);
        if (!problem.empty()) {
            std::cerr << "prefs_crash_writer: store not whole at start: " << problem << '\n';
            return 3;
        }
        // Unbuffered, so the test sees it at once.
        if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 4;
        for (int k = store->GetInt("COINS") + 1;; ++k) {
            engine::test::WriteFrame(*store, k);
            if (!store->Commit()) return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "prefs_crash_writer: " << error.what() << '\n';
        return 1;
    }
}
