#pragma once
// The pointer as components read it (a world service, updated in the input phase of each
// frame from platform events or from scripts): the mouse's button 0 and the touch list.
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;  // frame pixels from the bottom left
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    Vec2 mousePosition;  // frame pixels from the bottom left
    bool GetMouseButtonDown(int button) const { return button == 0 && down_; }
    bool GetMouseButton(int button) const { return button == 0 && held_; }
    bool GetMouseButtonUp(int button) const { return button == 0 && up_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }

    // For the platform layer, once a frame.
    void SetMouse(Vec2 position, bool down, bool held, bool up) {
        mousePosition = position;
        down_ = down;
        held_ = held;
        up_ = up;
    }
    void SetTouches(std::vector<Touch> touches) { touches_ = std::move(touches); }

private:
    bool down_ = false, held_ = false, up_ = false;
    std::vector<Touch> touches_;
};

}  // namespace engine
