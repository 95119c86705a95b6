/*
 * Takes a snapshot of the store values and the on-screen state that a purchase can touch, and puts
 * them back on request. The constructor reads both; Apply restores the keys first, because the
 * coin text is then read back from the store. Shown flags are matched to objects by list position,
 * so the lists must keep their order between the two calls.
 */
#include "src/shop/purchase_undo.h"

#include "engine/store/prefs.h"

namespace game {

namespace {

std::vector<bool> ShownFlags(const ObjectList& objects) {
    std::vector<bool> shown;
    // A null entry still adds a flag, false, so the positions stay aligned.
    for (const auto& o : objects) shown.push_back(o && o->activeSelf());
    return shown;
}

void ShowAsBefore(const ObjectList& objects, const std::vector<bool>& shown) {
    // An empty `shown`, as when there was no character at the snapshot, leaves the objects
    // untouched.
    for (std::size_t i = 0; i < objects.size() && i < shown.size(); ++i)
        if (objects[i]) objects[i]->SetActive(shown[i]);
}

const AnimatedTulloManager::Pieces* WornList(const ShopCategory* c) {
    AnimatedTulloManager* character = AnimatedTulloManager::instance.Get();
    return c && c->worn && character ? &(character->*(c->worn)) : nullptr;
}

}  // namespace

PurchaseUndo::PurchaseUndo(const Tullo& t, const ShopCategory* c) : category_(c) {
    std::vector<std::string> keys = {"COINS"};
    if (c) {
        for (int i = 0; i < kItemsPerCategory; ++i) {
            keys.push_back(c->BoughtKey(i));
            keys.push_back(c->OwnedKey(i));
        }
        tags_ = ShownFlags(t.*(c->tags));
        if (const auto* worn = WornList(c)) worn_ = ShownFlags(*worn);
        if (!c->worn && t.background_img) background_ = t.background_img->sprite;
    }
    const engine::Prefs& prefs = t.prefs();
    for (std::string& key : keys) {
        const engine::PrefValue* value = prefs.Find(key);
        // A key missing from the store is kept as nullopt, distinct from a stored zero, and
        // reaches Restore as a null pointer.
        keys_.emplace_back(std::move(key), value ? std::optional<engine::PrefValue>(*value) : std::nullopt);
    }
}

void PurchaseUndo::Apply(engine::Prefs& prefs, Tullo* t) const {
    for (const auto& [key, value] : keys_) prefs.Restore(key, value ? &*value : nullptr);
    if (!t) return;
    if (t->coins_txt) t->coins_txt->text = std::to_string(prefs.GetInt("COINS"));
    if (!category_) return;
    ShowAsBefore(t->*(category_->tags), tags_);
    if (const auto* worn = WornList(category_)) ShowAsBefore(*worn, worn_);
    if (!category_->worn && t->background_img) t->background_img->sprite = background_;
}

}  // namespace game
