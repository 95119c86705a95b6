/*
 * Cycles through the first-run hints on a timer, or shows the main buttons at once when the
 * "tutorial" key is stored. Each tick advances val and starts a coroutine that reads val only
 * after its wait, so several waits overlap.
 */
#include "src/assembly/tutorial_manager.h"

#include "engine/core/schema.h"
#include "engine/store/prefs.h"
#include "src/app/tullo.h"

namespace game {

void TutorialManager::Describe(engine::Schema<TutorialManager>& s) {
    s.Field("tutorial", &TutorialManager::tutorial).Field("val", &TutorialManager::val);
    s.Method("TutorialStart", &TutorialManager::TutorialStart).Method("StopTUtorial", &TutorialManager::StopTUtorial);
}

void TutorialManager::Start() {
    if (!instance) instance = this;
    Tullo& t = *Tullo::instance;
    if (prefs().HasKey("tutorial")) {
        t.tulloBtn->SetActive(true);
        t.bgBtn->SetActive(false);
        t.coinsBtn->SetActive(true);
        t.muteBtn->SetActive(true);
        t.infoBtn->SetActive(true);
        t.rateusBtn->SetActive(true);
        t.tutorialGO->SetActive(false);
        return;
    }
    // Written before any hint shows: a user who quits early does not see the hints again.
    prefs().SetInt("tutorial", 1);
    // The first step increments before use, so -1 makes the loop begin at hint 0.
    val = -1;
    InvokeRepeating("TutorialStart", 0.1, 0.2);
}

void TutorialManager::TutorialStart() {
    ++val;
    // With three hints val runs 0, 1, 2; the next step reaches 3, wraps to 0 and hides them all.
    if (val >= static_cast<int>(tutorial.size())) {
        val = 0;
        for (auto& hint : tutorial) hint->SetActive(false);
    }
    StartCoroutine(TutorialON());
}

engine::Routine TutorialManager::TutorialON() {
    co_await engine::WaitForSeconds(1.0);
    tutorial.at(static_cast<std::size_t>(val))->SetActive(true);
}

void TutorialManager::StopTUtorial() {
    // With a 1 s wait and 0.2 s ticks, about five coroutines are pending; cancelling only the
    // repeating call would let them still show hints.
    StopAllCoroutines();
    CancelInvoke("TutorialStart");
}

}  // namespace game
