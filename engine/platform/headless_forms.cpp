/*
 * Runs each request through the shared target check and logs the outcome in one line. An accepted
 * file appears as its absolute path, while a refused target is quoted as the caller gave it,
 * together with the reason.
 */
#include "engine/platform/headless_forms.h"

#include "engine/core/log.h"
#include "engine/platform/open_target.h"
#include "engine/platform/share_target.h"

namespace engine {

void HeadlessUrlOpener::Open(const std::string& url) {
    const OpenTarget t = CheckOpenTarget(url);
    if (!t.ok) {
        log_.Error("open \"" + url + "\" refused: " + t.error);
        return;
    }
    log_.Info("open " + t.argument);
}

void HeadlessShareSheet::Share(const ShareRequest& request) {
    const OpenTarget t = CheckShareTarget(request);
    if (!t.ok) {
        log_.Error("share \"" + (request.link.empty() ? request.filePath : request.link) + "\" refused: " + t.error);
        return;
    }
    log_.Info("share " + t.argument + " " + request.mimeType + " " + request.text);
}

}  // namespace engine
