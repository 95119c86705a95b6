// The browser's SDL plays through Web Audio, which prints nothing of its own to silence.
#include "engine/audio/driver_messages.h"

namespace engine {

void QuietSoundDriverMessages() {}

}  // namespace engine
