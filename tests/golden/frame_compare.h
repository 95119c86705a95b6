#pragma once
// Comparing a rendered frame with its reference picture under a tolerance, and the picture
// that shows where they differ.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/media/picture.h"

namespace golden {

struct Tolerance {
    int channel = 0;           // a pixel differs when one channel is off by more than this
    double differingShare = 0;  // the most pixels that may differ, as a share of all of them
};

struct Comparison {
    bool sameSize = false;
    long long differing = 0;  // pixels past the channel threshold
    long long total = 0;
    int largestStep = 0;  // the largest channel difference seen
    double Share() const { return total == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(total); }
    bool Within(const Tolerance& t) const { return sameSize && Share() <= t.differingShare; }
    std::string Describe() const;
};

Comparison Compare(const engine::Picture& actual, const engine::Picture& reference, int channelThreshold);

// The reference dimmed to a quarter, with each pixel past the threshold drawn in magenta; where the
// sizes differ, the actual frame dimmed with nothing marked.
engine::Picture DiffPicture(const engine::Picture& actual, const engine::Picture& reference, int channelThreshold);

// nullopt when the file is missing or not a picture.
std::optional<engine::Picture> ReadPng(const std::filesystem::path& file);
// Throws std::runtime_error naming the file when it cannot be written.
void WritePng(const engine::Picture& picture, const std::filesystem::path& file);

}  // namespace golden
