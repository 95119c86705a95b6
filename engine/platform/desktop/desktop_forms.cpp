/*
 * Hands links and files to the desktop's opener program through the launcher, once the target
 * check has accepted them. A refused target is logged and nothing is started. What gets launched
 * is the argument the check returned, not the caller's own string.
 */
#include "engine/platform/desktop/desktop_forms.h"

#include "engine/core/log.h"
#include "engine/platform/desktop/process_launcher.h"
#include "engine/platform/share_target.h"

namespace engine {

void DesktopUrlOpener::Open(const std::string& url) {
    const OpenTarget t = CheckOpenTarget(url);
    if (!t.ok) {
        log_.Error("open \"" + url + "\" refused: " + t.error);
        return;
    }
    launcher_.Launch({program_, t.argument});
}

void DesktopShareSheet::Share(const ShareRequest& request) {
    const OpenTarget t = CheckShareTarget(request);
    if (!t.ok) {
        log_.Error("share \"" + (request.link.empty() ? request.filePath : request.link) + "\" refused: " + t.error);
        return;
    }
    log_.Info("share " + t.argument + " " + request.mimeType + " " + request.text);
    launcher_.Launch({program_, t.argument});
}

}  // namespace engine
