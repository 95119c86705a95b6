#pragma once
// The user id is the player's only credential (whoever sends it is that player), so log
// lines show a short prefix of it, enough to tell two ids apart while debugging, never
// the whole of it.

#include <string>
#include <string_view>

namespace game {

// At most a quarter of the id, and at most its first 4 characters (letters and digits
// only), followed by "…"; "" for an empty id, so an absent id still shows as absent.
std::string MaskedId(std::string_view id);

// `text` with every occurrence of `id` replaced by MaskedId(id); unchanged when `id` is empty.
std::string WithoutId(std::string text, std::string_view id);

}  // namespace game
