#pragma once
// The catalogue written on the first start, from server/catalogue_seed.json (compiled
// into the program). Later changes are made with the admin command `item set`.

#include <string_view>
#include <vector>

#include "server/storage.h"

namespace server {

// The text of server/catalogue_seed.json as it was at build time.
std::string_view BuiltInCatalogueSeed();

// Reads a seed: {"items": [{"slot": 0, "price": 50, "status": 1}, ...]} with each slot
// 0..34 exactly once, a whole price >= 0 and status 0 or 1. Gives the items in slot order;
// throws std::invalid_argument naming the first problem.
std::vector<CatalogueItem> ParseCatalogueSeed(std::string_view text);

}  // namespace server
