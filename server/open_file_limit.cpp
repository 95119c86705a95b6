/*
 * Lifts the soft descriptor limit to the hard one where the system allows, and turns a limit into
 * a connection cap, treating a soft limit of zero as unknown.
 */
#include "server/open_file_limit.h"

#include <sys/resource.h>

namespace server {

OpenFileLimit RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If raising fails, `limit` keeps the values read before, so the result is what is in
        // force.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return OpenFileLimit{static_cast<std::uint64_t>(limit.rlim_cur),
                         static_cast<std::uint64_t>(limit.rlim_max)};
}

std::size_t ConnectionsWithinLimit(std::size_t wanted, const OpenFileLimit& limit, std::string& note) {
    note.clear();
    if (limit.soft == 0 || limit.soft == RLIM_INFINITY) return wanted;  // unknown or unlimited
    // Two each: a connection receiving a large body also holds the file it is written to.
    const std::uint64_t room =
        limit.soft > kReservedDescriptors * 2 ? (limit.soft - kReservedDescriptors) / 2 : limit.soft / 4;
    // A soft limit of 1024 gives room for (1024 - 64) / 2 = 480; one of 100, under twice the
    // reserve, gives 100 / 4 = 25.
    if (wanted <= room) return wanted;
    note = "tullo-server: warning: --max-connections " + std::to_string(wanted) + " does not fit the " +
           std::to_string(limit.soft) + " open files allowed (ulimit -n; hard limit " +
           std::to_string(limit.hard) + "); serving at most " + std::to_string(room) +
           " connections at once, the rest wait; raise the limit (LimitNOFILE= in systemd) to serve more";
    return static_cast<std::size_t>(room);
}

}  // namespace server
