// The input module's platform side: SDL's events from the window (mouse, wheel, touch, text,
// keys), turned into the module's own events (frame pixels from the bottom left) and queued
// like injected ones.
#include <SDL.h>

#include "engine/core/world.h"
#include "engine/input/input_module.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// Printable characters arrive separately, through SDL_TEXTINPUT, so they need no entry here. The
// keypad's Enter counts as Return, and an unmapped key gives nullopt, which PumpPlatform drops.
std::optional<Key> KeyOf(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_TAB: return Key::Tab;
        default: return std::nullopt;
    }
}

}  // namespace

// Drains SDL's queue in one go. Pointer, text and key events are only appended to the module's
// queue, in SDL's order; a quit or a window change is passed on at once. Needs windowed_ to be
// set.
void InputModule::PumpPlatform() {
    // Mouse positions come in logical window pixels, from the top left.
    const float rx = windowed_->pixelRatioX(), ry = windowed_->pixelRatioY();
    const float fw = static_cast<float>(windowed_->frameWidth()), fh = static_cast<float>(windowed_->frameHeight());
    // Scales to frame pixels, then flips y: with a ratio of 2 and a frame 1200 high, window point
    // (50, 100) becomes (100, 1000).
    auto fromWindow = [&](int x, int y) { return Vec2{static_cast<float>(x) * rx, fh - static_cast<float>(y) * ry}; };
    // Gives our number for SDL's finger id, adding one only on a press: with 0 and 2 in use, a new
    // finger gets 1. A move or release of a finger with no known press gives -1 and is ignored.
    auto fingerOf = [&](SDL_FingerID sdlId, bool down) {
        auto it = sdlFingers_.find(static_cast<long long>(sdlId));
        if (it != sdlFingers_.end()) return it->second;
        if (!down) return -1;
        int id = 0;  // the lowest number no finger down uses
        for (bool taken = true; taken; ++id) {
            taken = false;
            for (auto& [sdl, ours] : sdlFingers_) taken = taken || ours == id;
            if (!taken) break;
        }
        sdlFingers_[static_cast<long long>(sdlId)] = id;
        return id;
    };
    using A = PointerEvent::Action;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: world_.RequestQuit(); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
                    windowed_->Invalidate();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches come as touches; SDL's mouse copies of them are dropped.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                Mouse(e.type == SDL_MOUSEBUTTONDOWN ? A::Down : A::Up, fromWindow(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Mouse(A::Move, fromWindow(e.motion.x, e.motion.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const int finger = fingerOf(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
                if (finger < 0) break;
                // SDL gives touches as fractions of the window from its top left, so they scale by
                // the frame size, not the pixel ratio: (0.5, 0.25) in a 1080 by 1920 frame is
                // (540, 1440).
                const Vec2 at{e.tfinger.x * fw, (1.0f - e.tfinger.y) * fh};
                Finger(e.type == SDL_FINGERDOWN ? A::Down : e.type == SDL_FINGERUP ? A::Up : A::Move, finger, at);
                // Forgetting the finger at its release frees its number for the next one down;
                // otherwise the numbers would keep growing.
                if (e.type == SDL_FINGERUP) sdlFingers_.erase(static_cast<long long>(e.tfinger.fingerId));
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                // A flipped wheel reports the opposite sign; negating it keeps positive meaning
                // away from the user, as ScrollRect::Wheel expects.
                const float notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
                Inject(WheelEvent{fromWindow(e.wheel.mouseX, e.wheel.mouseY), notches});
                break;
            }
            case SDL_TEXTINPUT: Inject(TextEvent{e.text.text}); break;
            case SDL_KEYDOWN:
                if (auto key = KeyOf(e.key.keysym.sym)) Inject(KeyEvent{*key});
                break;
            default: break;
        }
    }
}

}  // namespace engine
