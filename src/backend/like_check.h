#pragma once
// The like control of one wall tile. The tile is named after its post; its third child's
// image shows the like icon and `like_txt` (its fourth child) the like count. A toggle is
// shown at once and reported to the backend through the shared APIManager. A toggle the
// backend did not take (refused, or never reached it) is taken back: once every toggle sent
// from the tile is answered, the tile shows what the backend holds, that is the latest
// accepted toggle, or the state from before the toggles when none was accepted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/type_info.h"
#include "engine/core/sprite.h"
#include "engine/widgets/label.h"

namespace game {

class LikeCheck : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "LikeCheck";
    static void Describe(engine::Schema<LikeCheck>& s);

    std::shared_ptr<engine::Sprite> like1;    // the icon while this user likes the post
    std::shared_ptr<engine::Sprite> nolike1;  // the icon while not
    bool like = false;                        // set by the wall when the tile is made
    engine::Handle<engine::Label> like_txt;   // the like count

    // Shows the icon for `like`.
    void Start() override;
    // Toggles the like, counts it on the label and reports it.
    void GetMyID();

    // A toggle as it was sent: its number on this tile and what the tile showed.
    struct Toggle {
        std::uint64_t number = 0;
        bool like = false;
        std::string count;
    };
    // For APIManager, as it sends the toggle the tile shows now: the toggle, counted as pending.
    Toggle Sent();
    // For APIManager, with the backend's answer to a toggle Sent() gave.
    void Answered(const Toggle& toggle, bool accepted);

private:
    struct State {
        bool like = false;
        std::string count;
    };
    void ShowIcon(const std::shared_ptr<engine::Sprite>& icon);
    void Show(const State& state);

    int likeText = 0;  // the count after the last toggle
    // What the backend holds as far as the tile knows: the state before the first of the
    // pending toggles, or the latest one it accepted (numbered `settledNumber_`).
    std::optional<State> settled_;
    std::uint64_t settledNumber_ = 0, sentToggles_ = 0;
    int pending_ = 0;
};

}  // namespace game
