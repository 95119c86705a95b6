#pragma once
// The like control of one wall tile. The tile is named after its post; its third child's
// image shows the like icon and `like_txt` (its fourth child) the like count. A toggle is
// shown at once and reported to the backend through the shared APIManager.
#include <memory>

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

private:
    void ShowIcon(const std::shared_ptr<engine::Sprite>& icon);

    int likeText = 0;  // the count after the last toggle
};

}  // namespace game
