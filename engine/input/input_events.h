#pragma once
// What the input module takes in, once translated from the platform (SDL's mouse, touch, text
// and key events) or injected by scripts and tests: the same queue, the same handling.
#include <string>
#include <variant>

#include "engine/core/math.h"

namespace engine {

struct PointerEvent {
    enum class Action { Down, Move, Up, Cancel };
    enum class Source { Mouse, Touch };
    Action action = Action::Down;
    Source source = Source::Mouse;
    int finger = 0;   // touches: which finger (0 for the first one down)
    Vec2 position;    // frame pixels from the bottom left
};

struct TextEvent {
    std::string text;  // UTF-8, as typed
};

enum class Key { Backspace, Return, Escape, Tab };

struct KeyEvent {
    Key key = Key::Return;
};

// The mouse wheel turned over a point: `notches` up (away from the user) are positive.
struct WheelEvent {
    Vec2 position;  // frame pixels from the bottom left
    float notches = 0;
};

using InputEvent = std::variant<PointerEvent, TextEvent, KeyEvent, WheelEvent>;

}  // namespace engine
