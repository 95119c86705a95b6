#pragma once
// Random names and ids from the kernel's cryptographic random source (getrandom).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// `byteCount` random bytes written as lowercase hex (two characters a byte).
// Throws std::system_error when the kernel gives no random bytes.
std::string RandomHex(std::size_t byteCount);

// A random id from 2^32 to 2^53 - 1: it reveals nothing about how many came before, never
// meets the small sequential ids handed out before ids were random, and is still exact
// as a JSON number in every client (doubles hold integers up to 2^53).
std::int64_t RandomPublicId();

// True when `text` is exactly `length` characters of lowercase hex.
bool IsLowerHex(std::string_view text, std::size_t length);

}  // namespace server
