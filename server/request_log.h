#pragma once
// One line per request: time (UTC), method, path, HTTP status, handling time. Only the
// path is written: no query string, no form value, no user id.

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace server {

// The log line without its time stamp, e.g. "POST /tullo/api/getWallPost 200 0.41ms".
// Control and non-ASCII bytes in the path are written as %XX so a request cannot forge
// lines, and a very long path is cut.
std::string FormatRequestLine(std::string_view method, std::string_view path, int status,
                              std::chrono::nanoseconds elapsed);

class RequestLog {
  public:
    explicit RequestLog(std::ostream& out) : out_(out) {}

    void Write(std::string_view method, std::string_view path, int status, std::chrono::nanoseconds elapsed);
    // A line of the server's own (start-up, errors), with the same time stamp.
    void Note(std::string_view text);

  private:
    void WriteLine(std::string_view text);

    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace server
