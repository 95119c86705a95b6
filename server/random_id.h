#pragma once
// Random names and ids from the kernel's cryptographic random source (getrandom).

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// `byteCount` random bytes written as lowercase hex (two characters a byte).
// Throws std::system_error when the kernel gives no random bytes.
std::string RandomHex(std::size_t byteCount);

// True when `text` is exactly `length` characters of lowercase hex.
bool IsLowerHex(std::string_view text, std::size_t length);

}  // namespace server
