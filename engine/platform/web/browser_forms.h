#pragma once
// The share sheet and the address opener of a browser session. Sharing hands the file (a PNG
// read from the page's file system) to the Web Share API with the text and the subject; a
// browser without it (or one that cannot share files) downloads the file instead. Addresses
// open in a new tab. Both check their target as the desktop does before it reaches the page.
#include "engine/platform/share_sheet.h"
#include "engine/platform/url_opener.h"

namespace engine {

class Logger;

class BrowserUrlOpener : public UrlOpener {
  public:
    explicit BrowserUrlOpener(Logger& log) : log_(log) {}
    void Open(const std::string& url) override;

  private:
    Logger& log_;
};

class BrowserShareSheet : public ShareSheet {
  public:
    explicit BrowserShareSheet(Logger& log) : log_(log) {}
    using ShareSheet::Share;
    void Share(const ShareRequest& request) override;

  private:
    Logger& log_;
};

}  // namespace engine
