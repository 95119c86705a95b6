#pragma once
// The share sheet: hands a file (or a link), a text, a subject and a MIME type to another
// program. It returns at once and reports nothing back: whether the user picked a program,
// cancelled, or the receiving program failed is never known.
//
// A world service (world.Get<ShareSheet>()), in one of three forms chosen when the engine is
// set up: the desktop's (opens the file, or the link, with the desktop's default program), the
// headless one (writes "share FILE MIME TEXT" to the log) and a recorder for tests.
#include <string>

namespace engine {

struct ShareRequest {
    std::string text;         // the text body
    std::string filePath;     // the file to attach (used when link is empty)
    std::string link;         // attached instead of the file when not empty
    std::string subject;
    std::string mimeType;     // "image/png"
    bool showChooser = true;  // show the app chooser, or hand the request straight to the default
    std::string chooserTitle;
    friend bool operator==(const ShareRequest&, const ShareRequest&) = default;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    void Share(const std::string& text, const std::string& filePath, const std::string& link, const std::string& subject,
               const std::string& mimeType, bool showChooser, const std::string& chooserTitle) {
        Share(ShareRequest{text, filePath, link, subject, mimeType, showChooser, chooserTitle});
    }
    virtual void Share(const ShareRequest& request) = 0;
};

}  // namespace engine
