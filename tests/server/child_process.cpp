/*
 * Waits up to 30 seconds for the server's first line and takes the port from it; a missing or
 * different line ends in std::runtime_error quoting what came.
 */
#include "tests/server/child_process.h"

#include <stdexcept>
#include <string>

namespace server::testing {

int WaitForListening(Child& server) {
    if (!server.Started()) throw std::runtime_error("tullo-server did not start");
    const auto line = server.ReadLine(std::chrono::seconds(30));
    const std::string prefix = "listening on http://127.0.0.1:";
    if (!line || !line->starts_with(prefix)) {
        throw std::runtime_error("tullo-server did not say where it listens; it said [" + line.value_or("") +
                                 "]");
    }
    // std::stoi stops at the first character that is not a digit, so text after the port is
    // ignored.
    return std::stoi(line->substr(prefix.size()));
}

}  // namespace server::testing
