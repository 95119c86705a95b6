// The controller's operations on the body-part pictures, and the jump to the living character.
#include "engine/audio/audio_source.h"
#include "src/app/tullo.h"
#include "src/assembly/builder.h"

namespace game {

void Tullo::Clicked(int num) {
    // The sign is tested before the cast, because a negative int would turn into a huge size_t.
    // With ten pictures, 0 to 9 pass.
    if (num < 0 || static_cast<std::size_t>(num) >= sp.size()) {
        LogError("Clicked(" + std::to_string(num) + "): there are " + std::to_string(sp.size()) +
                 " body-part pictures; the number must be 0 to " + std::to_string(static_cast<int>(sp.size()) - 1));
        return;
    }
    sp[static_cast<std::size_t>(num)]->enabled = true;
}

void Tullo::Blink() {
    engine::SpriteRenderer& picture = *sp.at(static_cast<std::size_t>(num1));
    picture.enabled = !picture.enabled;
}

void Tullo::Noblink() { CancelInvoke("Blink"); }

// Enters the reveal at NowChangeTullo, skipping LetsTulloReady and its banner, so the character
// changes 0.5 s after the sound starts.
void Tullo::ToChangeTullo() {
    audio->PlayOneShot(greatjob);
    Builder::instance->NowChangeTullo();
}

}  // namespace game
