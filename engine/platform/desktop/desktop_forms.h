#pragma once
// The share sheet and the address opener of a desktop session: both hand their target to the
// desktop's default program with `xdg-open TARGET` (an argument vector, never a shell). A
// desktop has no share chooser, so sharing opens the file (or the link) with the program that
// handles its type, from which the user can send it on; text, subject and chooser title cannot
// be passed to it and are only written to the log.
#include <string>

#include "engine/platform/share_sheet.h"
#include "engine/platform/url_opener.h"

namespace engine {

class Logger;
class ProcessLauncher;

class DesktopUrlOpener : public UrlOpener {
public:
    // `program` is the opener looked up on PATH.
    DesktopUrlOpener(ProcessLauncher& launcher, Logger& log, std::string program = "xdg-open")
        : launcher_(launcher), log_(log), program_(std::move(program)) {}
    void Open(const std::string& url) override;

private:
    ProcessLauncher& launcher_;
    Logger& log_;
    std::string program_;
};

class DesktopShareSheet : public ShareSheet {
public:
    DesktopShareSheet(ProcessLauncher& launcher, Logger& log, std::string program = "xdg-open")
        : launcher_(launcher), log_(log), program_(std::move(program)) {}
    using ShareSheet::Share;
    void Share(const ShareRequest& request) override;

private:
    ProcessLauncher& launcher_;
    Logger& log_;
    std::string program_;
};

}  // namespace engine
