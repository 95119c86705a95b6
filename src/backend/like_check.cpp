/*
 * Shows a like toggle at once and reconciles it with the backend's answers later. A tap flips the
 * icon, flag and count and hands the change to the shared APIManager; each toggle sent is counted
 * as pending until its answer comes. Meanwhile the tile remembers one settled state, and when
 * nothing is pending any more it shows that state. The snapshot must therefore be taken before the
 * flip, and each sent toggle needs exactly one answer.
 */
#include "src/backend/like_check.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/core/schema.h"
#include "engine/widgets/image.h"
#include "src/backend/api_manager.h"

namespace game {

namespace {

constexpr std::size_t kIconChild = 2;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole number with an optional sign and surrounding white space, within 32 bits.
std::optional<int> ParseCount(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    // from_chars takes a minus sign but no plus, so one plus is dropped here. In "+-5" it is kept,
    // which makes the parse fail instead of yielding -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Requiring the parse to stop at the end rejects text such as "12a"; a number too large for an
    // int comes back as an error.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The callers add or subtract in 64 bits and clamp afterwards, so a count already at the int limit
// stays there instead of overflowing.
int Clamped(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void LikeCheck::Describe(engine::Schema<LikeCheck>& s) {
    s.Field("like1", &LikeCheck::like1).Field("nolike1", &LikeCheck::nolike1).Field("like", &LikeCheck::like).Field("like_txt", &LikeCheck::like_txt);
    s.Method("GetMyID", &LikeCheck::GetMyID);
}

void LikeCheck::Start() { ShowIcon(like ? like1 : nolike1); }

void LikeCheck::ShowIcon(const std::shared_ptr<engine::Sprite>& icon) {
    const auto& children = sceneObject().children();
    engine::Image* image = kIconChild < children.size() ? children[kIconChild]->GetComponent<engine::Image>() : nullptr;
    if (!image) {
        LogError("LikeCheck: tile \"" + sceneObject().name + "\" has no Image on its third child to show the like icon");
        return;
    }
    image->sprite = icon;
}

void LikeCheck::GetMyID() {
    APIManager* api = APIManager::instance.Get();
    if (!api) {
        LogError("LikeCheck: the like of post \"" + sceneObject().name + "\" was not changed: there is no APIManager to report it to");
        return;
    }
    api->currentLikeIMG = sceneObject().name;
    engine::Label* label = like_txt.Get();
    if (!label) {
        LogError("LikeCheck: the like of post \"" + sceneObject().name + "\" was not changed: set LikeCheck.like_txt in the tile template");
        return;
    }
    const std::optional<int> count = ParseCount(label->text);
    if (!count) {
        LogError("LikeCheck: the like of post \"" + sceneObject().name + "\" was not changed: its count \"" + label->text +
                 "\" is not a whole number");
        return;
    }
    // Only with nothing pending does the tile show a state worth returning to; during a run of
    // toggles the label holds unconfirmed values. The count is kept as text, so taking a toggle
    // back restores it exactly as it was written.
    if (pending_ == 0) settled_ = State{like, label->text};
    if (like) {
        likeText = Clamped(std::int64_t{*count} - 1);
        ShowIcon(nolike1);
        like = false;
        api->isLike = "0";
    } else {
        likeText = Clamped(std::int64_t{*count} + 1);
        ShowIcon(like1);
        like = true;
        api->isLike = "1";
    }
    label->text = std::to_string(likeText);
    api->LikeDislike();
}

LikeCheck::Toggle LikeCheck::Sent() {
    // Numbers start at 1, above the initial settledNumber_ of 0, so the first accepted toggle
    // always counts as newer.
    ++pending_;
    const engine::Label* label = like_txt.Get();
    return Toggle{++sentToggles_, like, label ? label->text : std::string()};
}

void LikeCheck::Answered(const Toggle& toggle, bool accepted) {
    if (pending_ > 0) --pending_;
    // Answers may come out of order: if toggle 2 is accepted before toggle 1, the later answer for
    // 1 must not replace the newer state. From "5" not liked, toggles to "6" and back to "5" with
    // only the first accepted end at liked, "6".
    if (accepted && toggle.number > settledNumber_) {
        settled_ = State{toggle.like, toggle.count};
        settledNumber_ = toggle.number;
    }
    if (pending_ == 0 && settled_) Show(*settled_);
}

void LikeCheck::Show(const State& state) {
    if (like == state.like && like_txt && like_txt->text == state.count) return;
    like = state.like;
    ShowIcon(like ? like1 : nolike1);
    if (engine::Label* label = like_txt.Get()) label->text = state.count;
}

}  // namespace game
