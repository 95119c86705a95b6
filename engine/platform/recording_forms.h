#pragma once
// Share sheet and address opener for tests: they keep every call, exactly as made, and do
// nothing else (no check, no log line), so a test sees what the game asked for.
#include <string>
#include <vector>

#include "engine/platform/share_sheet.h"
#include "engine/platform/url_opener.h"

namespace engine {

class RecordingShareSheet : public ShareSheet {
public:
    using ShareSheet::Share;
    void Share(const ShareRequest& request) override { calls.push_back(request); }
    std::vector<ShareRequest> calls;
};

class RecordingUrlOpener : public UrlOpener {
public:
    void Open(const std::string& url) override { calls.push_back(url); }
    std::vector<std::string> calls;
};

}  // namespace engine
