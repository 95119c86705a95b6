#pragma once
// A user's id is the only credential a client holds, so it is a secret: 128 random bits
// written as 32 lowercase hex characters. The storage keeps only its SHA-256 digest, so a
// copy of the database does not hand out logins; the id itself is never logged.

#include <optional>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t kUserIdLength = 32;

// A fresh id from the kernel's random source.
std::string NewUserId();

// The digest under which the storage knows the id (32 raw bytes), or nothing for text
// that cannot be an id this server handed out (wrong length or characters), which then
// needs no look-up at all.
std::optional<std::string> UserIdDigest(std::string_view userId);

}  // namespace server
