/*
 * Builds log lines that start with the UTC time and appends them to a shared stream. Requests are
 * formatted first, with method and path escaped and shortened, while notes go in exactly as given,
 * so a line break in a note would split it. Both paths meet in WriteLine, which adds the time and
 * serializes the output.
 */
#include "server/request_log.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace server {

namespace {

constexpr std::size_t kMaxPathInLog = 300;

// Appends `value` as exactly `digits` decimal digits (leading zeros).
void AppendDigits(std::string& line, unsigned value, int digits) {
    // Room for ten digits, so `digits` must not exceed 10. Higher digits that do not fit the width
    // are dropped: 1234 at width 2 gives "34".
    char text[10];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    line.append(text, static_cast<std::size_t>(digits));
}

// Written by hand rather than with snprintf, which took about a third of the time of a line
// (one a request).
std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // gmtime_r fills the caller's own struct, so threads logging at once share no buffer here.
    gmtime_r(&seconds, &utc);
    std::string text;
    text.reserve(24);
    AppendDigits(text, static_cast<unsigned>(utc.tm_year + 1900), 4);
    text += '-';
    AppendDigits(text, static_cast<unsigned>(utc.tm_mon + 1), 2);
    text += '-';
    AppendDigits(text, static_cast<unsigned>(utc.tm_mday), 2);
    text += 'T';
    AppendDigits(text, static_cast<unsigned>(utc.tm_hour), 2);
    text += ':';
    AppendDigits(text, static_cast<unsigned>(utc.tm_min), 2);
    text += ':';
    AppendDigits(text, static_cast<unsigned>(utc.tm_sec), 2);
    text += '.';
    AppendDigits(text, static_cast<unsigned>(millis), 3);
    text += 'Z';
    return text;
}

void AppendSafe(std::string& line, std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Spaces, control characters and bytes from 0x7f up are written as %XX, so a request can
        // neither start a new line nor add a field. A '%' is kept as it is. The limit counts input
        // bytes, so the escaped text can be three times as long.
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
    line += ' ';
    line += std::to_string(status);
    // Milliseconds with two decimals, rounded to the nearest hundredth.
    const auto hundredths = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0) + 5'000) / 10'000;
    line += ' ';
    line += std::to_string(hundredths / 100);
    line += '.';
    AppendDigits(line, static_cast<unsigned>(hundredths % 100), 2);
    line += "ms";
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
    // The line is completed before the lock is taken, which keeps the lock short; lines from
    // different threads may therefore land slightly out of time order.
    std::string line = TimeStamp();
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard lock(mutex_);
    // One write under the lock keeps lines whole, and the flush hands each one on at once.
    out_ << line << std::flush;
}

}  // namespace server
