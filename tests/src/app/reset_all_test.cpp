// The reset-all component wipes the store every frame while it is present and enabled.
#include <gtest/gtest.h>

#include "engine/store/prefs.h"
#include "src/game_types.h"
#include "tests/harness/test_world.h"

namespace game {
namespace {

TEST(ResetAll, EveryFrameWhilePresentAndEnabledKeysWrittenReadAbsentByTheNextFrame) {
    engine::test::TestWorld w(RegisterGameTypes);
    w.Load(R"({"name":"game","objects":[{"name":"Wipe","components":[{"type":"ResetAll"}]}]})");
    engine::Prefs& prefs = w.world().prefs();
    prefs.SetInt("COINS", 300);
    prefs.SetString("userID", "u-1");
    w.Frames(1);
    EXPECT_FALSE(prefs.HasKey("COINS"));
    EXPECT_FALSE(prefs.HasKey("userID"));

    w.Find("/Wipe").components()[0]->enabled = false;
    prefs.SetInt("COINS", 5);
    w.Frames(2);
    EXPECT_EQ(prefs.GetInt("COINS"), 5);
}

}  // namespace
}  // namespace game
