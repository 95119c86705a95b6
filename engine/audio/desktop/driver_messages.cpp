#include "engine/audio/driver_messages.h"

#include <alsa/asoundlib.h>

namespace engine {

namespace {
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietSoundDriverMessages() {
    // The handler belongs to the process's one libasound, the one SDL loads for its ALSA driver.
    snd_lib_error_set_handler(IgnoreAlsaMessage);
}

}  // namespace engine
