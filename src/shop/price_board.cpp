// The shop panels and their price boards: only items on offer are shown, with the
// backend's prices, and the sale tags of bought items are hidden.
#include "engine/store/prefs.h"
#include "src/app/tullo.h"
#include "src/backend/api_manager.h"
#include "src/backend/internet_check.h"
#include "src/shop/catalogue.h"

namespace game {

namespace {

void RefreshBoard(Tullo& t, const ShopCategory& c) {
    const APIManager& api = *APIManager::instance;
    const ObjectList& tiles = t.*c.tiles;
    const LabelList& labels = t.*c.prices;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::size_t slot = static_cast<std::size_t>(c.base) + i;
        // While a reload is in flight the lists may be short: tiles they don't reach stay as they are.
        if (slot >= api.clothStatus.size() || slot >= api.clothPrice.size()) continue;
        if (api.clothStatus[slot] == "1") {
            tiles.at(i)->SetActive(true);
            labels[i]->text = api.clothPrice[slot];
        } else {
            tiles.at(i)->SetActive(false);
        }
    }
    const ObjectList& tags = t.*c.tags;
    for (int i = 0; i < kItemsPerCategory; ++i)
        if (t.prefs().GetInt(c.BoughtKey(i)) == 1) tags.at(static_cast<std::size_t>(i))->SetActive(false);
}

void OpenPanel(Tullo& t, const Handle<SceneObject>& panel, std::initializer_list<Category> boards) {
    // Without a backend there is nothing to load or reload: say why the shop has no prices.
    if (APIManager::instance->HasBackend()) {
        t.Loader->SetActive(true);
        InternetCheck::instance->CheckInternet();
    } else {
        t.TellNoBackend();
    }
    for (Category c : boards) RefreshBoard(t, CategoryOf(c));
    t.ShowBottomPanel(panel);
}

}  // namespace

void Tullo::TellNoBackend() {
    if (toldNoBackend_) return;
    toldNoBackend_ = true;
    LogError("the shop has no backend to ask for prices: set base-url in ~/.config/tullo/tullo.conf or "
             "/etc/tullo/tullo.conf, or start the game with --base-url");
    if (noBackend) noBackend->SetActive(true);
}

void Tullo::Background() { OpenPanel(*this, bgScroll, {Category::Background}); }
void Tullo::Clothes() { OpenPanel(*this, clothesScroll, {Category::Shirt}); }
void Tullo::Accessories() {
    OpenPanel(*this, accessoriesScroll, {Category::Cap, Category::Sunglass, Category::Hands, Category::Eyebrows, Category::Necklace});
}

void Tullo::SetShirtPrice() { RefreshBoard(*this, CategoryOf(Category::Shirt)); }
void Tullo::SetCapPrice() { RefreshBoard(*this, CategoryOf(Category::Cap)); }
void Tullo::SetSunglassPrice() { RefreshBoard(*this, CategoryOf(Category::Sunglass)); }
void Tullo::SetHandPrice() { RefreshBoard(*this, CategoryOf(Category::Hands)); }
void Tullo::SeteyebrowsPrice() { RefreshBoard(*this, CategoryOf(Category::Eyebrows)); }
void Tullo::SetnecklacePrice() { RefreshBoard(*this, CategoryOf(Category::Necklace)); }
void Tullo::SetbgPrice() { RefreshBoard(*this, CategoryOf(Category::Background)); }

}  // namespace game
