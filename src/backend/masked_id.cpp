/*
 * Shortens an id to a masked prefix and puts that mask in place of the id inside longer text.
 */
#include "src/backend/masked_id.h"

#include <algorithm>
#include <cctype>

namespace game {

std::string MaskedId(std::string_view id) {
    if (id.empty()) return {};
    // An 8-character id shows at most 2 characters, one under 4 none.
    const std::size_t longest = std::min<std::size_t>(4, id.size() / 4);
    std::size_t shown = 0;
    while (shown < longest && std::isalnum(static_cast<unsigned char>(id[shown]))) ++shown;
    return std::string(id.substr(0, shown)) + "\u2026";
}

std::string WithoutId(std::string text, std::string_view id) {
    if (id.empty()) return text;
    const std::string masked = MaskedId(id);
    // Searching resumes after the inserted mask, so an id equal to its own mask cannot loop
    // forever.
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + masked.size()))
        text.replace(at, id.size(), masked);
    return text;
}

}  // namespace game
