#pragma once
// The main screen controller of the scene "game": it holds the references to nearly every
// object of the main screen and the operations its buttons call. Its operations are
// defined in the folder of the subsystem that owns them: start-up, panels, sound, rating
// and reset in app/; the body-part highlights and the jump to the living character in
// assembly/; the shop in shop/; the reactions in character/.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_info.h"
#include "engine/render/sprite_renderer.h"
#include "engine/widgets/button.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"

namespace game {

enum class Category;
using engine::Handle;
using engine::SceneObject;
using ObjectList = std::vector<Handle<SceneObject>>;
using LabelList = std::vector<Handle<engine::Label>>;
using SpriteList = std::vector<std::shared_ptr<engine::Sprite>>;

class Tullo : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "Tullo";
    static void Describe(engine::Schema<Tullo>& s);

    // The shared instance, registered when the scene creates the component.
    static inline Handle<Tullo> instance;

    std::vector<Handle<engine::SpriteRenderer>> sp;  // the ten body-part pictures on the outline
    ObjectList scrollElements;                        // the ten draggable parts
    Handle<SceneObject> tulloScroll, bgScroll, clothesScroll, accessoriesScroll;
    Handle<engine::Image> background_img;
    Handle<SceneObject> rateUS, Nomoney, screenshotTaken;
    Handle<SceneObject> noBackend;  // says that no backend address is set (shop/)
    Handle<SceneObject> dragGO;  // the body part pressed last
    Handle<SceneObject> tutorialGO;
    Handle<engine::Button> animateBtn;
    Handle<SceneObject> coinsBtn, muteBtn, shareBtn, infoBtn;
    ObjectList scrollObj;
    SpriteList BG_img;
    std::vector<bool> fixedObj;
    std::vector<Handle<engine::Animator>> loaderDaimond;
    Handle<SceneObject> tulloBtn, wallPostBtn, postImageBtn, bgBtn, clothesBtn, accessoriesBtn, resetBtn, rateusBtn;
    Handle<engine::Label> coins_txt;
    int amountToPay = 0;
    Handle<SceneObject> Loader;
    ObjectList anim_hands, anim_caps, anim_specs, anim_shirts, anim_necklace, anim_eyebrows;
    Handle<SceneObject> purchasePanel;
    Handle<SceneObject> LetsTullo;
    LabelList shirtPrice, capPrice, sunglassPrice, handPrice, eyebrowsPrice, necklacePrice, bgPrice;
    SpriteList currentShirt, currentCap, currentSunglass, currentHand, currentEyebrows, currentNecklace, currentBG;
    ObjectList scrollShirt, scrollCap, scrollGlass, scrollHand, scrollEyebrow, scrollNecklace, scrollBG;
    ObjectList shirtTag, capTag, sunglassTag, handTag, eyebrowTag, necklaceTag, bgTag;
    Handle<engine::Image> myItem;
    float currentItemPurchase = 0;
    std::string itemName;
    Handle<SceneObject> animatedTullo, normalTullo;
    std::shared_ptr<engine::Sprite> mute, unmute;
    Handle<engine::Image> mutebtn;
    Handle<engine::AudioSource> bg, audio;
    std::shared_ptr<engine::AudioClip> greatjob;
    Handle<SceneObject> info;
    // Settings: the app's store page and the maker's web site.
    std::string storePageUrl, websiteUrl;

    // Life cycle.
    void Awake() override;  // registration
    void Start() override;  // start-up

    // Main screen (app/).
    void TulloParts();
    void Mute();
    void RateUS();
    void GotoRateUs();
    void Visit();
    void InfoPopup();
    void Back();
    void ResetTullo();

    // Assembly (assembly/).
    void Clicked(int num);
    void Blink();
    void Noblink();
    void ToChangeTullo();

    // Shop (shop/).
    void Background();
    void Clothes();
    void Accessories();
    void SetShirtPrice();
    void SetCapPrice();
    void SetSunglassPrice();
    void SetHandPrice();
    void SeteyebrowsPrice();
    void SetnecklacePrice();
    void SetbgPrice();
    void PurchaseShirt(int val);
    void PurchaseCap(int val);
    void PurchaseSunglass(int val);
    void PurchaseHands(int val);
    void PurchaseEyebrows(int val);
    void PurchaseNecklace(int val);
    void PurchaseBG(int val);
    void Buy();
    void BuyItems(int val, std::string name);
    void CancelBuy();
    void SetClothes(int num);
    void SetCaps(int num);
    void SetHands(int num);
    void SetSpecs(int num);
    void SetNecklace(int num);
    void SetEyebrows(int num);
    void SetBackground(std::shared_ptr<engine::Sprite> picture);
    // Shows the no-backend panel, the first time in a run only.
    void TellNoBackend();

    // The living character (character/).
    void AnimateMe();

    // Delayed-call targets and private steps, public so the schema can name them.
    void CloseLoader();
    void TulloReset();
    void ResetLoader();
    void SceneReset();
    void ResetAnim();

    // Shows `index` of `list` after hiding every entry; used by the equip methods.
    static void ShowOnly(const ObjectList& list, int index);
    // Shows exactly one of the four bottom panels.
    void ShowBottomPanel(const Handle<SceneObject>& panel);

private:
    void PurchaseItem(Category category, int val);
    bool toldNoBackend_ = false;
    int num1 = 0;
    int val1 = 0;
};

}  // namespace game
