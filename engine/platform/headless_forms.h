#pragma once
// The share sheet and the address opener of a headless run (tests, QA, demos): they check the
// target like the desktop forms do and then write one log line instead of starting a program:
//   share FILE MIME TEXT     (FILE is the link when one is given)
//   open URL
// Scripts and end-to-end tests look for these lines.
#include "engine/platform/share_sheet.h"
#include "engine/platform/url_opener.h"

namespace engine {

class Logger;

class HeadlessUrlOpener : public UrlOpener {
public:
    explicit HeadlessUrlOpener(Logger& log) : log_(log) {}
    void Open(const std::string& url) override;

private:
    Logger& log_;
};

class HeadlessShareSheet : public ShareSheet {
public:
    explicit HeadlessShareSheet(Logger& log) : log_(log) {}
    using ShareSheet::Share;
    void Share(const ShareRequest& request) override;

private:
    Logger& log_;
};

}  // namespace engine
