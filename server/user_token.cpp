/*
 * Makes user ids and derives the digest that stands for them in storage, refusing malformed ids
 * before any hashing.
 */
#include "server/user_token.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "server/random_id.h"

namespace server {

std::string NewUserId() {
    return RandomHex(kUserIdLength / 2);
}

std::optional<std::string> UserIdDigest(std::string_view userId) {
    if (!IsLowerHex(userId, kUserIdLength)) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(userId.data(), userId.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 of a user id failed in OpenSSL");
    }
    // Built with an explicit size, because raw digest bytes may include zeros.
    return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace server
