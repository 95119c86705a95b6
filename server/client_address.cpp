/*
 * Works out which address a request counts under. ParseAddress brings text into one binary form,
 * which Contains compares with the trusted networks and Format writes back in a standard spelling.
 * ClientAddress uses both to walk the forwarded header, and AddressKey shortens an address to the
 * unit that limits count. IPv4 addresses written in IPv6 form are reduced to IPv4 on the way in,
 * so both spellings match the same entries.
 */
#include "server/client_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <optional>
#include <stdexcept>

namespace server {

namespace {

// An IPv4 address fills the first four bytes and leaves the rest zero; bytes are in network order,
// so a prefix starts at bytes[0].
struct Parsed {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> bytes{};
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Accepts an address with or without square brackets, but no port. The text is copied because
// inet_pton needs a terminating zero, which a string_view does not promise.
std::optional<Parsed> ParseAddress(std::string_view text) {
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string copy(text);
    Parsed parsed;
    if (inet_pton(AF_INET, copy.c_str(), parsed.bytes.data()) == 1) return parsed;
    if (inet_pton(AF_INET6, copy.c_str(), parsed.bytes.data()) != 1) return std::nullopt;
    parsed.ipv6 = true;
    // An IPv4 client seen through an IPv6 socket (::ffff:a.b.c.d) is that IPv4 client.
    static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(std::begin(kMapped), std::end(kMapped), parsed.bytes.begin())) {
        std::array<std::uint8_t, 16> v4{};
        std::copy(parsed.bytes.begin() + 12, parsed.bytes.end(), v4.begin());
        parsed = Parsed{false, v4};
    }
    return parsed;
}

std::string Format(const Parsed& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(address.ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}

// Compares whole bytes, then the leading bits of the last one. For 12 bits the masks are 0xff and
// 0xf0; for 0 bits the loop does not run and any address matches. `bits` must not exceed 128, or
// the index leaves the array.
bool PrefixMatches(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b, int bits) {
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
        if ((a[static_cast<std::size_t>(i)] & mask) != (b[static_cast<std::size_t>(i)] & mask)) return false;
    }
    return true;
}

}  // namespace

TrustedProxies TrustedProxies::Parse(std::string_view list) {
    TrustedProxies proxies;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view entry = Trim(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (entry.empty()) continue;
        const auto slash = entry.find('/');
        const auto address = ParseAddress(entry.substr(0, slash));
        const auto bad = [&] {
            return std::invalid_argument("--trusted-proxies: " + std::string(entry) +
                                         " is not an address or network (such as 10.0.0.1, 10.0.0.0/8 or fd00::/8)");
        };
        if (!address) throw bad();
        const int maxBits = address->ipv6 ? 128 : 32;
        // An entry without a slash keeps the full length and so matches one address only.
        int bits = maxBits;
        if (slash != std::string_view::npos) {
            const std::string_view text = entry.substr(slash + 1);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || bits < 0 ||
                bits > maxBits)
                throw bad();
        }
        proxies.networks_.push_back({address->ipv6, address->bytes, bits});
    }
    return proxies;
}

bool TrustedProxies::Contains(std::string_view address) const {
    const auto parsed = ParseAddress(Trim(address));
    if (!parsed) return false;
    for (const Network& network : networks_) {
        // The family is compared first, since the same leading bytes mean different addresses in
        // IPv4 and IPv6.
        if (network.ipv6 == parsed->ipv6 && PrefixMatches(network.bytes, parsed->bytes, network.prefixBits))
            return true;
    }
    return false;
}

std::string ClientAddress(std::string_view peer, std::string_view forwardedFor, const TrustedProxies& trusted) {
    const auto parsedPeer = ParseAddress(peer);
    std::string client = parsedPeer ? Format(*parsedPeer) : std::string(peer);
    // An untrusted peer ends it here, with the header unread.
    if (!trusted.Contains(client)) return client;
    // From the right: each trusted proxy appended the address it got the request from.
    while (!forwardedFor.empty()) {
        const auto comma = forwardedFor.rfind(',');
        const std::string_view entry =
            Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
        forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
        const auto parsed = ParseAddress(entry);
        if (!parsed) break;  // a proxy wrote something else: the last good address stands
        // With header "A, B, P" and only P and the peer trusted, P is taken first, then B, which
        // stops the walk; A is never read. If all are trusted, the leftmost one stands.
        client = Format(*parsed);
        if (!trusted.Contains(client)) break;
    }
    return client;
}

std::string AddressKey(std::string_view address) {
    auto parsed = ParseAddress(address);
    if (!parsed) return std::string(address);
    if (!parsed->ipv6) return Format(*parsed);
    // Clears the last 8 of 16 bytes, so fd00::1 and fd00::2 both give "fd00::/64". Text that is
    // not an address was returned unchanged above and serves as its own key.
    std::fill(parsed->bytes.begin() + 8, parsed->bytes.end(), std::uint8_t{0});
    return Format(*parsed) + "/64";
}

}  // namespace server
