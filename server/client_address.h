#pragma once
// Which address a request comes from. Behind a reverse proxy every connection comes from
// the proxy; the client's own address is then the one the proxy appends to
// X-Forwarded-For. That header is believed only from the proxies named in the settings
// (anyone else could write any address into it), and read from its right end, where the
// trusted proxies wrote, to the first address that is not one of them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class TrustedProxies {
  public:
    TrustedProxies() = default;
    // A comma-separated list of addresses and networks: "127.0.0.1,10.0.0.0/8,::1,fd00::/8".
    // Throws std::invalid_argument naming an entry that is neither.
    static TrustedProxies Parse(std::string_view list);

    bool Contains(std::string_view address) const;
    bool Empty() const { return networks_.empty(); }

  private:
    struct Network {
        bool ipv6 = false;
        std::array<std::uint8_t, 16> bytes{};
        int prefixBits = 0;
    };
    std::vector<Network> networks_;
};

// The client's address: `peer` (the connection's other end), unless it is a trusted proxy
// and `forwardedFor` (the X-Forwarded-For header, empty when absent) names another.
std::string ClientAddress(std::string_view peer, std::string_view forwardedFor, const TrustedProxies& trusted);

// The key under which per-address limits count a client: an IPv4 address whole, an IPv6
// address by its /64 network (one subscriber's line gets a whole /64 and may use any of it).
std::string AddressKey(std::string_view address);

}  // namespace server
