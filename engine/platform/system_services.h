#pragma once
// The share sheet and the address opener of a session with a screen, in the platform's own form
// (a world service each: ShareSheet, UrlOpener). Desktop: the desktop's default program through
// `xdg-open` (engine/platform/desktop). Browser: the Web Share API, a download where there is
// none, and a new tab for addresses (engine/platform/web). Headless runs never come here: they
// get the log-line forms of headless_forms.h on every platform.
namespace engine {

class World;

void ProvideSystemServices(World& world);

}  // namespace engine
