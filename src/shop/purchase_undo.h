#pragma once
// What a purchase changes, as it was just before it: the coins and the category's keys in the
// store, what the character wears (or the background shown), and the sale tags. BuyItems takes one
// before it charges; when the commit that should have saved the purchase fails, putting it back
// leaves the player where they were, with the coins they had, and the store as the file holds it.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/pref_values.h"
#include "src/shop/catalogue.h"

namespace engine {
class Prefs;
}

namespace game {

class PurchaseUndo {
public:
    // `c` is nullptr for an item name that names no category: then only the coins change.
    PurchaseUndo(const Tullo& t, const ShopCategory* c);

    // The keys always; the screen too while `t` (the Tullo that bought) is alive.
    void Apply(engine::Prefs& prefs, Tullo* t) const;

private:
    std::vector<std::pair<std::string, std::optional<engine::PrefValue>>> keys_;
    const ShopCategory* category_;
    std::vector<bool> worn_;  // which pieces of the worn list were shown
    std::shared_ptr<engine::Sprite> background_;
    std::vector<bool> tags_;  // which sale tags were shown
};

}  // namespace game
