/*
 * A link, when given, decides alone: if it is refused, the file is not tried instead.
 */
#include "engine/platform/share_target.h"

namespace engine {

OpenTarget CheckShareTarget(const ShareRequest& request) {
    if (!request.link.empty()) return CheckOpenTarget(request.link);
    if (request.filePath.empty()) return {false, {}, "neither a file nor a link was given"};
    return CheckOpenFile(request.filePath);
}

}  // namespace engine
