/*
 * Turns contacts between dragged parts and outline slots into placements, and runs the reveal as a
 * chain of delayed calls. The slots share their progress through Tullo::instance, above all
 * fixedObj, so whichever slot is touched checks the state of the whole figure. The chain goes from
 * LetsTulloReady to NowChangeTullo, which schedules ChangeTullo and ResetLoader, and ends in
 * ResetAnimObj.
 */
#include "src/assembly/builder.h"

#include "engine/core/schema.h"
#include "engine/physics/collider2d.h"
#include "engine/render/sprite_renderer.h"
#include "src/app/tullo.h"
#include "src/assembly/body_parts.h"
#include "src/assembly/tutorial_manager.h"
#include "src/character/animated_tullo_manager.h"

namespace game {

void Builder::Describe(engine::Schema<Builder>& s) {
    // Invoke names its targets by these strings, so a renamed step must change here and in its
    // Invoke call together.
    s.Method("NowChangeTullo", &Builder::NowChangeTullo)
        .Method("LetsTulloReady", &Builder::LetsTulloReady)
        .Method("ChangeTullo", &Builder::ChangeTullo)
        .Method("ResetLoader", &Builder::ResetLoader)
        .Method("ResetAnimObj", &Builder::ResetAnimObj);
}

void Builder::Start() {
    if (!instance) instance = this;
}

namespace {

// The index i is the body-part number, shared by fixedObj, sp and scrollElements, so the three
// lists must keep the same order.
void Place(Tullo& t, std::size_t i) {
    t.fixedObj.at(i) = true;
    t.dragGO->SetActive(false);
    auto* sprite = t.dragGO->GetComponent<engine::SpriteRenderer>();
    if (!sprite) throw engine::NullReference("the dragged part " + t.dragGO->Path() + " has no SpriteRenderer");
    sprite->color = {0, 0, 0, 0};
    engine::SpriteRenderer& picture = *t.sp.at(i);
    picture.enabled = true;
    picture.color = {1, 1, 1, 1};
    t.scrollElements.at(i)->SetActive(false);
}

void ShowDiamonds(Tullo& t, bool shown) {
    for (auto& diamond : t.loaderDaimond) diamond->sceneObject().SetActive(shown);
}

}  // namespace

void Builder::OnTriggerEnter2D(engine::Collider2D& other) {
    Tullo& t = *Tullo::instance;

    // 1. Placement: the slot's tag is compared first, the entering object's only when it matches.
    const std::string& slotTag = sceneObject().tag;
    for (std::size_t i = 0; i < kBodyPartTags.size(); ++i)
        if (slotTag == kBodyPartTags[i] && other.sceneObject().tag == kBodyPartTags[i]) Place(t, i);

    // 2. The left leg ends the first-run hints and brings out the main buttons.
    if (t.fixedObj.at(0) && t.tutorialGO->activeSelf()) {
        // Hiding tutorialGO makes the condition above false, so later placements skip this block.
        TutorialManager::instance->StopTUtorial();
        t.tutorialGO->SetActive(false);
        for (auto* b : {&t.tulloBtn, &t.muteBtn, &t.coinsBtn, &t.infoBtn, &t.rateusBtn}) (*b)->SetActive(true);
    }

    // 3. The pair rule: each complete pair hides the whole list and offers the next pair.
    for (std::size_t k = 0; k < 4; ++k) {
        // With parts 2 and 3 placed, k = 1 hides the list and shows entries 4 and 5. Earlier
        // complete pairs run first, so the highest complete pair decides what stays visible. The
        // loop ends at k = 3 because the last pair, 8 and 9, has no successor to offer.
        if (t.fixedObj.at(2 * k) && t.fixedObj.at(2 * k + 1)) {
            for (auto& entry : t.scrollObj) entry->SetActive(false);
            t.scrollObj.at(2 * k + 2)->SetActive(true);
            t.scrollObj.at(2 * k + 3)->SetActive(true);
        }
    }

    // 4. Completion: the last pair placed starts the reveal.
    if (t.fixedObj.at(8) && t.fixedObj.at(9)) {
        for (auto& entry : t.scrollObj) entry->SetActive(false);
        ShowDiamonds(t, true);
        Invoke("LetsTulloReady", 1.0);
    }
}

void Builder::LetsTulloReady() {
    Tullo& t = *Tullo::instance;
    t.LetsTullo->SetActive(true);
    t.audio->PlayOneShot(t.greatjob);
    Invoke("NowChangeTullo", 1.0);
}

// Counted from the Invoke at completion, LetsTulloReady runs at 1 s, this at 2 s, ChangeTullo at
// 2.5 s, ResetLoader at 3 s and ResetAnimObj at 5 s.
void Builder::NowChangeTullo() {
    Invoke("ChangeTullo", 0.5);
    Invoke("ResetLoader", 1.0);
}

void Builder::ChangeTullo() {
    Tullo& t = *Tullo::instance;
    t.wallPostBtn->SetActive(true);
    t.postImageBtn->SetActive(true);
    t.tulloBtn->SetActive(false);
    t.tulloScroll->SetActive(false);
    for (auto* b : {&t.clothesBtn, &t.accessoriesBtn, &t.resetBtn, &t.bgBtn, &t.muteBtn, &t.coinsBtn, &t.shareBtn})
        (*b)->SetActive(true);
    t.normalTullo->SetActive(false);
    t.animatedTullo->SetActive(true);
    AnimatedTulloManager::instance->SetAnimatedTullo();
}

void Builder::ResetLoader() {
    Tullo& t = *Tullo::instance;
    t.LetsTullo->SetActive(false);
    for (auto& diamond : t.loaderDaimond) {
        Log("here");
        diamond->SetBool("back", true);
    }
    t.animateBtn->interactable = true;
    Invoke("ResetAnimObj", 2.0);
}

void Builder::ResetAnimObj() { ShowDiamonds(*Tullo::instance, false); }

}  // namespace game
