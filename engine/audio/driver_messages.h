#pragma once
// Keeps the system's sound library from printing lines of its own while SDL looks for a device.
// Desktop: ALSA prints "ALSA lib ...: Unknown PCM default" to stderr whenever SDL tries a device
// that is not there; the audio module says in one line of its own why it runs silent instead.
// The browser's audio prints nothing, so its form does nothing.
namespace engine {

// Call before SDL starts its audio.
void QuietSoundDriverMessages();

}  // namespace engine
