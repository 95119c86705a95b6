/*
 * Sends each line to stderr and a file as the options ask, and keeps the newest ones in memory,
 * where Contains searches them.
 */
#include "engine/core/log.h"

#include <iostream>

namespace engine {

Logger::Logger(Options options) : options_(std::move(options)) {
    if (!options_.file.empty()) {
        file_.open(options_.file, std::ios::app);
        if (!file_) std::cerr << "[error] cannot open log file " << options_.file << "; logging to stderr only\n";
    }
}

void Logger::Write(LogLevel level, std::string_view text) {
    const char* prefix = level == LogLevel::Error ? "[error] " : "";
    if (options_.toStderr) std::cerr << prefix << text << '\n';
    // Flushed per line, so what was logged is already handed to the system if the process dies.
    if (file_.is_open()) file_ << prefix << text << '\n' << std::flush;
    // With keepLines at 3, a fourth line drops the first.
    lines_.push_back({level, std::string(text)});
    while (lines_.size() > options_.keepLines) lines_.pop_front();
}

bool Logger::Contains(std::string_view substring) const {
    for (auto& l : lines_)
        if (l.text.find(substring) != std::string::npos) return true;
    return false;
}

}  // namespace engine
