// The main screen: registration, start-up, the body-parts panel, the sound toggle, the
// rating prompt, the info popup and web links, and the reset of the whole scene.
#include <string>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/platform/url_opener.h"
#include "engine/store/prefs.h"
#include "src/app/tullo.h"

namespace game {

namespace {
constexpr float kMusicOnVolume = 0.3f;
const engine::Color kUnplacedPart{0.5f, 0.5f, 0.5f, 0.2f};

void SetShown(const Handle<SceneObject>& o, bool shown) { o->SetActive(shown); }

void OpenAddress(const Tullo& t, const std::string& url) {
    if (auto* opener = t.world().Find<engine::UrlOpener>()) opener->Open(url);
}
}  // namespace

void Tullo::Awake() {
    if (!instance) instance = this;
}

void Tullo::Start() {
    for (auto& diamond : loaderDaimond) diamond->sceneObject().SetActive(false);

    // The rating prompt is drawn for before the first-run test, so it can show on a first start too.
    if (prefs().GetInt("rateus") != 1) {
        if (random().RangeInclusive(0, 4) == 2) RateUS();
    }

    if (prefs().HasKey("firstCoin")) {
        if (prefs().GetInt("mute") == 1) {
            bg->volume = kMusicOnVolume;
            mutebtn->sprite = unmute;
        } else {
            bg->volume = 0;
            mutebtn->sprite = mute;
        }
    } else {
        prefs().SetInt("firstCoin", 1);
        prefs().SetInt("COINS", 300);
        prefs().SetInt("mute", 1);
    }

    coins_txt->text = std::to_string(prefs().GetInt("COINS"));
}

void Tullo::ShowBottomPanel(const Handle<SceneObject>& panel) {
    // In this order of fields: the one asked for is shown, the other three hidden.
    for (const Handle<SceneObject>* p : {&tulloScroll, &accessoriesScroll, &clothesScroll, &bgScroll})
        SetShown(*p, *p == panel);
}

void Tullo::ShowOnly(const ObjectList& list, int index) {
    for (auto& o : list) o->SetActive(false);
    list.at(static_cast<std::size_t>(index))->SetActive(true);
}

void Tullo::TulloParts() {
    SetShown(tulloScroll, true);
    SetShown(accessoriesScroll, false);
    SetShown(clothesScroll, false);
    SetShown(bgScroll, false);
}

void Tullo::Mute() {
    if (prefs().GetInt("mute") == 1) {
        prefs().SetInt("mute", 0);
        bg->volume = 0;
        mutebtn->sprite = mute;
    } else {
        prefs().SetInt("mute", 1);
        bg->volume = kMusicOnVolume;
        mutebtn->sprite = unmute;
    }
}

void Tullo::RateUS() { SetShown(rateUS, true); }

void Tullo::GotoRateUs() {
    prefs().SetInt("rateus", 1);
    OpenAddress(*this, storePageUrl);
}

void Tullo::Visit() { OpenAddress(*this, websiteUrl); }

void Tullo::InfoPopup() { SetShown(info, true); }

void Tullo::Back() { SetShown(animatedTullo, true); }

void Tullo::CloseLoader() { SetShown(Loader, false); }

void Tullo::ResetTullo() {
    for (auto& diamond : loaderDaimond) diamond->sceneObject().SetActive(true);
    Invoke("TulloReset", 1.0);
    Invoke("ResetLoader", 2.0);
}

void Tullo::TulloReset() {
    for (auto& part : sp) part->color = kUnplacedPart;
}

void Tullo::ResetLoader() {
    for (auto& diamond : loaderDaimond) {
        Log("here");
        diamond->SetBool("back", true);
    }
    Invoke("SceneReset", 1.0);
}

void Tullo::SceneReset() { world().LoadScene("game"); }

}  // namespace game
