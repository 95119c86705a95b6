#include "server/request_log.h"

#include <cstdio>
#include <ctime>

namespace server {

namespace {

constexpr std::size_t kMaxPathInLog = 300;

std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

void AppendSafe(std::string& line, std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > ' ' && c < 0x7f) {
            line += static_cast<char>(c);
        } else {
            line += '%';
            line += kHex[c >> 4];
            line += kHex[c & 0x0f];
        }
    }
    if (text.size() > limit) line += "...";
}

}  // namespace

std::string FormatRequestLine(std::string_view method, std::string_view path, int status,
                              std::chrono::nanoseconds elapsed) {
    std::string line;
    AppendSafe(line, method, 16);
    line += ' ';
    AppendSafe(line, path, kMaxPathInLog);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %d %.2fms", status, static_cast<double>(elapsed.count()) / 1e6);
    line += tail;
    return line;
}

void RequestLog::Write(std::string_view method, std::string_view path, int status,
                       std::chrono::nanoseconds elapsed) {
    WriteLine(FormatRequestLine(method, path, status, elapsed));
}

void RequestLog::Note(std::string_view text) {
    WriteLine(text);
}

void RequestLog::WriteLine(std::string_view text) {
    std::string line = TimeStamp();
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard lock(mutex_);
    out_ << line << std::flush;
}

}  // namespace server
