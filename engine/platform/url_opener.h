#pragma once
// Opens an external address (the app's store page, the maker's web site) in the desktop's
// browser or mail program, or an existing file in its default program. Only http, https and
// mailto addresses and existing files are opened; anything else is refused with an error log.
// It reports nothing back.
//
// A world service (world.Get<UrlOpener>()), in the same three forms as the share sheet: the
// desktop's (xdg-open), the headless one (writes "open URL" to the log) and a recorder.
#include <string>

namespace engine {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void Open(const std::string& url) = 0;
};

}  // namespace engine
