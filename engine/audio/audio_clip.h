#pragma once
// A sound loaded from an OGG or WAV asset.
#include <string>

namespace engine {

class AudioClip {
public:
    virtual ~AudioClip() = default;
    std::string name;           // the asset path
    double lengthSeconds = 0;
};

}  // namespace engine
