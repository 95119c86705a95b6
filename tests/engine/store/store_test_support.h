#pragma once

// Small helpers shared by the store's tests: whole-file reads and writes, and a log sink that
// keeps the lines Prefs reports (the temporary folder is the harness's).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/prefs.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Files in `folder` whose names start with `prefix`.
inline std::vector<fs::path> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

struct LogLines {
    std::vector<std::string> lines;
    Prefs::LogFn Sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

}  // namespace engine::test
