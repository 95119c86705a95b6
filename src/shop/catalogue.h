#pragma once
// The shop's seven categories: catalogue slots (category base + item index 0..4), item
// names, the per-item key words, and the scene lists each category uses. Every price
// board, purchase and equip method is one algorithm over a row of this table.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/tullo.h"
#include "src/character/animated_tullo_manager.h"

namespace game {

enum class OwnedTap {
    Toggle,         // takes the worn item off, or puts it on
    PutOn,          // puts it on; a worn one stays worn (hands, eyebrows)
    ShowBackground  // shows it as the background
};

struct ShopCategory {
    std::string_view itemName;    // "shirt", ... as the pending purchase names it
    int base;                     // catalogue slot of item 0
    std::string_view boughtWord;  // "SHIRT": bought key = word + index
    std::string_view ownedWord;   // "SHIRTBUY": owned key = word + index
    ObjectList Tullo::*tiles;
    LabelList Tullo::*prices;
    ObjectList Tullo::*tags;
    SpriteList Tullo::*pictures;  // shown in the purchase panel
    AnimatedTulloManager::Pieces AnimatedTulloManager::*worn;  // nullptr for backgrounds
    OwnedTap ownedTap;

    std::string BoughtKey(int index) const { return std::string(boughtWord) + std::to_string(index); }
    std::string OwnedKey(int index) const { return std::string(ownedWord) + std::to_string(index); }
};

inline constexpr int kItemsPerCategory = 5;
inline constexpr int kCatalogueSlots = 35;

enum class Category { Shirt, Cap, Sunglass, Hands, Eyebrows, Necklace, Background };

// In the order "shirt", "cap", "sunglass", "hands", "eyebrows", "necklace", "bg".
inline const std::array<ShopCategory, 7>& ShopCategories() {
    using T = Tullo;
    using A = AnimatedTulloManager;
    static const std::array<ShopCategory, 7> rows = {{
        {"shirt", 0, "SHIRT", "SHIRTBUY", &T::scrollShirt, &T::shirtPrice, &T::shirtTag, &T::currentShirt, &A::shirts, OwnedTap::Toggle},
        {"cap", 5, "CAP", "CAPBUY", &T::scrollCap, &T::capPrice, &T::capTag, &T::currentCap, &A::caps, OwnedTap::Toggle},
        // The sunglass bought key is "GLASS" while its owned key is "SUNGLASSBUY": stored data uses both.
        {"sunglass", 10, "GLASS", "SUNGLASSBUY", &T::scrollGlass, &T::sunglassPrice, &T::sunglassTag, &T::currentSunglass, &A::sunglass,
         OwnedTap::Toggle},
        {"hands", 15, "HANDS", "HANDSBUY", &T::scrollHand, &T::handPrice, &T::handTag, &T::currentHand, &A::hands, OwnedTap::PutOn},
        {"eyebrows", 20, "EYEBROWS", "EYEBROWSBUY", &T::scrollEyebrow, &T::eyebrowsPrice, &T::eyebrowTag, &T::currentEyebrows,
         &A::eyebrows, OwnedTap::PutOn},
        {"necklace", 25, "NECKLACE", "NECKLACEBUY", &T::scrollNecklace, &T::necklacePrice, &T::necklaceTag, &T::currentNecklace,
         &A::necklace, OwnedTap::Toggle},
        {"bg", 30, "BG", "BGBUY", &T::scrollBG, &T::bgPrice, &T::bgTag, &T::currentBG, nullptr, OwnedTap::ShowBackground},
    }};
    return rows;
}

inline const ShopCategory& CategoryOf(Category c) { return ShopCategories()[static_cast<std::size_t>(c)]; }

// A price as a decimal whole number (an optional sign and digits, within 32 bits).
std::optional<int> ParseWholePrice(std::string_view text);

}  // namespace game
