// Tapping an item tile, and buying the pending item with coins.
#include <algorithm>
#include <charconv>

#include "engine/store/prefs.h"
#include "src/app/tullo.h"
#include "src/backend/api_manager.h"
#include "src/shop/catalogue.h"
#include "src/shop/purchase_undo.h"

namespace game {

std::optional<int> ParseWholePrice(std::string_view text) {
    // "+150" is a whole number written with its sign; from_chars takes only a minus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
    return value;
}

namespace {

// Owned items: put on, taken off or shown as the background instead of a purchase.
void TapOwned(Tullo& t, const ShopCategory& c, int val) {
    const auto index = static_cast<std::size_t>(val);
    if (c.ownedTap == OwnedTap::ShowBackground) {
        t.Log("ALREADY PURCHASED");
        t.background_img->sprite = t.BG_img.at(index);
        return;
    }
    const AnimatedTulloManager::Pieces& worn = (*AnimatedTulloManager::instance).*c.worn;
    if (c.ownedTap == OwnedTap::Toggle && worn.at(index)->activeSelf()) {
        worn[index]->SetActive(false);
        return;
    }
    Tullo::ShowOnly(worn, val);
    t.Log("ALREADY PURCHASED");
}

// False when the panel cannot open (no price for the slot, or not a whole number).
bool OpenPurchasePanel(Tullo& t, const ShopCategory& c, int val, int& amountToPay) {
    const APIManager& api = *APIManager::instance;
    const std::size_t slot = static_cast<std::size_t>(c.base + val);
    if (slot >= api.clothPrice.size()) {
        t.Log("PURCHASE PANEL NOT OPENED: the catalogue has no price for slot " + std::to_string(slot) + " yet");
        return false;
    }
    const std::string& price = api.clothPrice[slot];
    const std::optional<int> whole = ParseWholePrice(price);
    if (!whole) {
        t.Log("PURCHASE PANEL NOT OPENED: the price \"" + price + "\" of slot " + std::to_string(slot) + " is not a whole number");
        return false;
    }
    t.purchasePanel->SetActive(true);
    amountToPay = *whole;
    APIManager::instance->finalPricetxt->text = "FINAL PRICE : " + price;
    t.currentItemPurchase = static_cast<float>(*whole);
    t.myItem->sprite = (t.*c.pictures).at(static_cast<std::size_t>(val));
    t.Log("ALREADY PURCHASED NOT");
    return true;
}

void ClearCouponPart() {
    APIManager& api = *APIManager::instance;
    api.myinput->text.clear();
    api.mymessage->text.clear();
    api.finalPricetxt->text.clear();
    api.discountPricetxt->text.clear();
}

// Brings the category's owned keys in line with its bought keys and hides the sale tags of
// bought items, so every item paid for can be put on with a tap.
void RecordOwnership(Tullo& t, const ShopCategory& c) {
    for (int i = 0; i < kItemsPerCategory; ++i) {
        if (t.prefs().GetInt(c.BoughtKey(i)) == 1) {
            (t.*c.tags).at(static_cast<std::size_t>(i))->SetActive(false);
            t.prefs().SetInt(c.OwnedKey(i), 1);
        }
    }
}

// What the player reads when a purchase could not be saved: the purchase panel again, its price,
// and two short lines that fit the panel.
void TellNotSaved(Tullo& t, engine::Prefs::Fault fault) {
    APIManager* api = APIManager::instance.Get();
    if (t.purchasePanel) t.purchasePanel->SetActive(true);
    if (!api) return;
    if (api->finalPricetxt) api->finalPricetxt->text = "FINAL PRICE : " + std::to_string(t.amountToPay);
    if (api->mymessage) api->mymessage->text = "Purchase not saved. Coins returned.";
    if (api->discountPricetxt) {
        api->discountPricetxt->text = fault == engine::Prefs::Fault::DiskFull ? "The disk is full: free space, retry."
                                                                               : "Game data not writable: see the log.";
    }
}

// The purchase's writes go to disk at the end of the frame; if that fails, the purchase is undone
// (the report queued with it is dropped by APIManager) and the player is told.
void WatchTheSave(Tullo& t, PurchaseUndo undo, std::string what) {
    engine::Prefs& store = t.prefs();
    store.AfterNextCommit([self = engine::Handle<Tullo>(&t), &store, undo = std::move(undo), what = std::move(what)](bool saved) {
        if (saved) return;
        Tullo* tullo = self.Get();
        undo.Apply(store, tullo);
        if (!tullo) return;
        tullo->LogError("BuyItems: the purchase of " + what +
                        " could not be saved, so it was undone: the coins, the item and the keys are as before, and it was not "
                        "reported. See the store's message above for what to do, then buy again.");
        TellNotSaved(*tullo, store.LastCommitFault());
    });
}

const ShopCategory* CategoryNamed(std::string_view name) {
    for (const auto& c : ShopCategories())
        if (c.itemName == name) return &c;
    return nullptr;
}

}  // namespace

void Tullo::PurchaseShirt(int val) { PurchaseItem(Category::Shirt, val); }
void Tullo::PurchaseCap(int val) { PurchaseItem(Category::Cap, val); }
void Tullo::PurchaseSunglass(int val) { PurchaseItem(Category::Sunglass, val); }
void Tullo::PurchaseHands(int val) { PurchaseItem(Category::Hands, val); }
void Tullo::PurchaseEyebrows(int val) { PurchaseItem(Category::Eyebrows, val); }
void Tullo::PurchaseNecklace(int val) { PurchaseItem(Category::Necklace, val); }
void Tullo::PurchaseBG(int val) { PurchaseItem(Category::Background, val); }

void Tullo::PurchaseItem(Category category, int val) {
    const ShopCategory& c = CategoryOf(category);
    val1 = val;
    itemName = c.itemName;
    if (prefs().GetInt(c.OwnedKey(val)) != 0) {
        TapOwned(*this, c, val);
        return;
    }
    if (!OpenPurchasePanel(*this, c, val, amountToPay)) {
        // A tap that opens no panel leaves nothing to buy: the last item's price must not buy this one.
        itemName.clear();
        amountToPay = 0;
        currentItemPurchase = 0;
    }
}

void Tullo::Buy() { BuyItems(val1, itemName); }

void Tullo::BuyItems(int val, std::string name) {
    Log("amount to pay = " + std::to_string(amountToPay));
    const ShopCategory* c = CategoryNamed(name);
    if (c && prefs().GetInt(c->BoughtKey(val)) == 1) {
        // Paid for already (Buy pressed again on an open panel, or a bought key without its
        // owned key): nothing is charged or reported, but the item is recorded as owned, so
        // its tile puts it on from now on instead of offering it for sale again.
        Log("ALREADY PURCHASED");
        RecordOwnership(*this, *c);
        ClearCouponPart();
        return;
    }
    // A discount above 100 % would make the price negative; a purchase never raises the balance.
    const int charge = std::max(0, amountToPay);
    const int coins = prefs().GetInt("COINS");
    if (coins < charge) {
        Log("NOT ENOUGH MONEY");
        Nomoney->SetActive(true);
        ClearCouponPart();
        return;
    }
    // Undone, coins and all, should the commit that saves the purchase fail.
    WatchTheSave(*this, PurchaseUndo(*this, c), c ? std::string(c->itemName) + " " + std::to_string(val) : name);
    prefs().SetInt("COINS", coins - charge);
    coins_txt->text = std::to_string(prefs().GetInt("COINS"));
    if (c) {
        if (c->worn) {
            ShowOnly((*AnimatedTulloManager::instance).*(c->worn), val);
        } else {
            background_img->sprite = BG_img.at(static_cast<std::size_t>(val));
        }
        // Reported before the coupon field is cleared, so the report carries the typed code.
        APIManager::instance->BuyComplete(c->base + val);
        prefs().SetInt(c->BoughtKey(val), 1);
        RecordOwnership(*this, *c);
    }
    ClearCouponPart();
}

void Tullo::CancelBuy() { ClearCouponPart(); }

}  // namespace game
