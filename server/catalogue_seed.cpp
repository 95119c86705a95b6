/*
 * Turns the seed's JSON text into catalogue items, refusing the whole text at the first problem.
 * ParseCatalogueSeed checks the outer shape, then each item through WholeNumber, and Bad ends
 * either one by throwing. Nothing is returned until the last item has passed.
 */
#include "server/catalogue_seed.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace server {

namespace {

[[noreturn]] void Bad(const std::string& problem) {
    throw std::invalid_argument("catalogue seed: " + problem);
}

// A number written as 50.0 is a float to the JSON library and is refused, as are a missing key and
// a quoted number.
std::int64_t WholeNumber(const nlohmann::json& item, const char* key, std::size_t index) {
    const auto found = item.find(key);
    if (found == item.end() || !found->is_number_integer()) {
        Bad("item " + std::to_string(index) + " needs a whole number \"" + key + "\"");
    }
    return found->get<std::int64_t>();
}

}  // namespace

std::vector<CatalogueItem> ParseCatalogueSeed(std::string_view text) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // reports as std::invalid_argument.
    const nlohmann::json seed = nlohmann::json::parse(text, nullptr, false);
    if (seed.is_discarded()) Bad("the text is not valid JSON");
    if (!seed.is_object() || !seed.contains("items") || !seed["items"].is_array()) {
        Bad("expected an object with an \"items\" array");
    }
    const auto& list = seed["items"];
    // The right count, with no slot repeated or out of range, means no slot is left unfilled.
    if (list.size() != static_cast<std::size_t>(kCatalogueSize)) {
        Bad("expected " + std::to_string(kCatalogueSize) + " items, found " + std::to_string(list.size()));
    }
    std::vector<CatalogueItem> items(kCatalogueSize);
    std::vector<bool> seen(kCatalogueSize, false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_object()) Bad("item " + std::to_string(i) + " is not an object");
        const std::int64_t slot = WholeNumber(list[i], "slot", i);
        const std::int64_t price = WholeNumber(list[i], "price", i);
        const std::int64_t status = WholeNumber(list[i], "status", i);
        // This has to come before `seen` and `items` are indexed by slot.
        if (slot < 0 || slot >= kCatalogueSize) Bad("item " + std::to_string(i) + " has slot outside 0..34");
        if (seen[static_cast<std::size_t>(slot)]) Bad("slot " + std::to_string(slot) + " appears twice");
        if (price < 0) Bad("slot " + std::to_string(slot) + " has a negative price");
        if (status != 0 && status != 1)
            Bad("slot " + std::to_string(slot) + " has a status other than 0 or 1");
        seen[static_cast<std::size_t>(slot)] = true;
        items[static_cast<std::size_t>(slot)] =
            CatalogueItem{static_cast<int>(slot), price, static_cast<int>(status)};
    }
    return items;
}

}  // namespace server
