/*
 * Turns bytes from the kernel's random source into numeric ids and hex text, and checks text for
 * that hex form. Both generators share one fill loop, which completes the buffer or throws, so
 * neither works on a partly filled one.
 */
#include "server/random_id.h"

#include <sys/random.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

namespace server {

namespace {

void FillRandom(unsigned char* bytes, std::size_t byteCount) {
    std::size_t filled = 0;
    while (filled < byteCount) {
        // The kernel may give fewer bytes than asked for, so each round continues after those
        // already filled.
        const ssize_t got = getrandom(bytes + filled, byteCount - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before it gave anything: ask again for the same range.
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "reading the kernel's random source");
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace

std::int64_t RandomPublicId() {
    constexpr std::uint64_t kLow = std::uint64_t{1} << 32;
    constexpr std::uint64_t kHigh = std::uint64_t{1} << 53;
    unsigned char bytes[8];
    FillRandom(bytes, sizeof bytes);
    std::uint64_t value = 0;
    for (unsigned char byte : bytes) value = (value << 8) | byte;
    // The remainder is at most 2^53 - 2^32 - 1, so adding kLow gives at most 2^53 - 1.
    return static_cast<std::int64_t>(kLow + value % (kHigh - kLow));
}

std::string RandomHex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    FillRandom(bytes.data(), byteCount);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(byteCount * 2);
    for (unsigned char byte : bytes) {
        // High half first: 0x3a becomes "3a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

bool IsLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace server
