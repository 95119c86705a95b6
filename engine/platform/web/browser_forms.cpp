/*
 * Connects the share sheet and the address opener to the page. The C++ methods check the target
 * and log a refusal, then pass C strings to JavaScript functions that decode them with
 * UTF8ToString. Sharing finishes later in a promise, so a failure there goes to the browser's
 * console and not to the engine's log.
 */
#include "engine/platform/web/browser_forms.h"

#include <emscripten.h>

#include "engine/core/log.h"
#include "engine/platform/share_target.h"

// clang-format off
EM_JS(void, tullo_open_tab, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});

// Shares a link, or a file of the page's file system, or downloads the file when the browser
// cannot share it. A share the user cancels is not an error.
EM_JS(void, tullo_share, (const char* path, const char* link, const char* mime, const char* text, const char* subject), {
    const filePath = UTF8ToString(path), url = UTF8ToString(link), type = UTF8ToString(mime);
    const data = { text: UTF8ToString(text), title: UTF8ToString(subject) };
    const failed = (error) => {
        if (!error || error.name !== "AbortError") console.error("share: the browser could not share (" + error + ")");
    };
    if (url) {
        data.url = url;
        // Without the Web Share API the link just opens in a new tab, and the text and subject are
        // not used.
        if (navigator.share) navigator.share(data).catch(failed); else window.open(url, "_blank", "noopener");
        return;
    }
    const name = filePath.split("/").pop();
    const file = new File([FS.readFile(filePath)], name, { type: type || "application/octet-stream" });
    data.files = [file];
    if (navigator.canShare && navigator.canShare(data)) {
        // The return keeps the download below from starting as well; a share that fails later does
        // not fall back to it.
        navigator.share(data).catch(failed);
        return;
    }
    const address = URL.createObjectURL(file);
    const a = document.createElement("a");
    a.href = address;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(address), 60000);
});
// clang-format on

namespace engine {

void BrowserUrlOpener::Open(const std::string& url) {
    const OpenTarget t = CheckOpenTarget(url);
    if (!t.ok) {
        log_.Error("open \"" + url + "\" refused: " + t.error);
        return;
    }
    tullo_open_tab(t.argument.c_str());
}

void BrowserShareSheet::Share(const ShareRequest& request) {
    const OpenTarget t = CheckShareTarget(request);
    if (!t.ok) {
        log_.Error("share \"" + (request.link.empty() ? request.filePath : request.link) + "\" refused: " + t.error);
        return;
    }
    // Written before the page is asked, so the line shows an accepted request, not a completed
    // share.
    log_.Info("share " + t.argument + " " + request.mimeType + " " + request.text);
    const bool isLink = !request.link.empty();
    // Exactly one of path and link is non-empty, and the script takes an empty link to mean a
    // file. The pointers need to last only for this call, because the strings are decoded before
    // it returns.
    tullo_share(isLink ? "" : t.argument.c_str(), isLink ? t.argument.c_str() : "", request.mimeType.c_str(),
                request.text.c_str(), request.subject.c_str());
}

}  // namespace engine
