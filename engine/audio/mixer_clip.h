#pragma once
// A clip decoded by SDL_mixer into the open device's format. Only the audio module makes these;
// a silent run makes plain AudioClips that carry the name and length only.
#include <SDL_mixer.h>

#include <memory>

#include "engine/audio/audio_clip.h"

namespace engine {

struct MixChunkFree {
    // SDL_mixer halts any channel still playing the chunk before freeing it.
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};
using MixChunkPtr = std::unique_ptr<Mix_Chunk, MixChunkFree>;

class MixerClip : public AudioClip {
public:
    explicit MixerClip(MixChunkPtr c) : chunk(std::move(c)) {}
    MixChunkPtr chunk;
};

}  // namespace engine
