#pragma once
// Open files: every connection holds one descriptor, and a second while a body larger than the
// size held in memory arrives (its temporary file). The usual soft limit (1024) is kept low
// for programs that use select(); this server polls with epoll, so it may raise its soft
// limit to the hard one, as is usual for servers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

// Descriptors kept free of connections: database connections, the listening socket, the
// log, pictures being written or read, and the WAL files.
inline constexpr std::uint64_t kReservedDescriptors = 64;

struct OpenFileLimit {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
};

// Raises the soft RLIMIT_NOFILE to the hard limit and gives the limits after it.
OpenFileLimit RaiseOpenFileLimit();

// How many connections fit under `limit` with two descriptors each, at most `wanted`; `note`
// is set to a warning for the log when that is fewer than wanted.
std::size_t ConnectionsWithinLimit(std::size_t wanted, const OpenFileLimit& limit, std::string& note);

}  // namespace server
