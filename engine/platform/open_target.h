#pragma once
// What the desktop may be asked to open: web and mail addresses and existing files. Anything
// else (javascript:, file:, custom schemes, a missing file) is refused before it reaches the
// desktop's handler, which would otherwise hand it to whatever program claims it.
#include <string>
#include <string_view>

namespace engine {

struct OpenTarget {
    bool ok = false;
    // What to hand to the opener: the address as given, or the file's absolute path (which never
    // starts with '-', so no handler can take it for an option).
    std::string argument;
    std::string error;  // why it was refused, when !ok
};

// http://host..., https://host... and mailto:... addresses (scheme in any case), or the path of
// an existing regular file. Control characters and spaces are refused in addresses.
OpenTarget CheckOpenTarget(std::string_view target);
// The path of an existing regular file only (no address), made absolute.
OpenTarget CheckOpenFile(std::string_view path);

}  // namespace engine
