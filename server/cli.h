#pragma once
// The command line:
//   tullo-server [--listen HOST:PORT] [--data-dir DIR] [--public-url URL] [--db URL]
//                [--max-body-bytes N] [--max-upload-bytes N] [--max-posts-per-minute N]
//                [--request-timeout-ms N]
//                [--max-connections N] [--threads N] [--web-root DIR] [--seed-demo]
//   tullo-server coupon add CODE PERCENT | coupon disable CODE | coupon list
//   tullo-server item set SLOT [--price P] [--status 0|1] | item list
//   tullo-server post list | post remove ID
//   tullo-server purchase list
// An admin command refuses a data folder without a database unless given --create.

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "server/admin.h"
#include "server/settings.h"

namespace server {

struct CommandLine {
    // Set when the program should stop at once with this status: --help and --version
    // (0, text on `out`) or a bad command line (non-zero, the reason on `err`).
    std::optional<int> exitStatus;
    ServerSettings settings;
    std::optional<admin::Command> admin;  // nothing: serve
    bool createDatabase = false;          // --create
};

using Environment = std::function<std::optional<std::string>(const char*)>;

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                             const Environment& environment);

// The program's own environment, for ParseCommandLine.
std::optional<std::string> ProcessEnvironment(const char* name);

}  // namespace server
