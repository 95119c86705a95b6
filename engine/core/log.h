#pragma once
// The console log: plain lines at info or error level, to stderr (and a file), and kept
// in memory so tests and scripts can read what was written.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Logger {
public:
    struct Options {
        bool toStderr = true;
        std::filesystem::path file;       // empty: none
        std::size_t keepLines = 200000;   // lines kept in memory; older ones are dropped
    };
    Logger() : Logger(Options{}) {}
    explicit Logger(Options options);

    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, std::string_view text);

    const std::deque<LogLine>& Lines() const { return lines_; }
    bool Contains(std::string_view substring) const;
    void Clear() { lines_.clear(); }

private:
    Options options_;
    std::ofstream file_;
    std::deque<LogLine> lines_;
};

}  // namespace engine
