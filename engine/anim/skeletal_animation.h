#pragma once
// The contract of the 2D skeletal-animation runtime: play an animation of the armature by
// name. playTimes -1 means as many times as the animation data says; 0 loops forever. The
// named animation takes over at once, with no cross-fade.
#include <string>

namespace engine {

class SkeletalAnimation {
public:
    virtual ~SkeletalAnimation() = default;
    virtual void Play(const std::string& animation, int playTimes) = 0;
    virtual const std::string& CurrentAnimation() const = 0;
};

}  // namespace engine
