// Automation scripts driving the demo scene through the platform's real input path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "engine/automation/script_runner.h"
#include "engine/core/json.h"
#include "engine/core/scene_loader.h"
#include "tests/engine/render/platform_world.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DemoScript : public ::testing::Test {
protected:
    void SetUp() override {
        w.world().LoadSceneNow(ReadSceneFile(std::string(TULLO_TEST_ASSETS_DIR) + "/scenes/demo.json"));
    }
    int Run(const std::string& text) {
        automation::ScriptRunner runner(w.world(), automation::ParseScript(text, "t.txt"), out, err);
        return runner.Run();
    }
    // Declared first, so the folder outlives the world that writes into it.
    const TempFolder temp;
    const fs::path folder = temp.Path();
    PlatformWorld w{270, 480};
    std::ostringstream out, err;
};

TEST_F(DemoScript, TheDemoTourPassesAndWritesItsScreenshots) {
    // The tour writes its screenshots to the current folder; here, to the test's.
    std::string tour = ReadText(std::string(TULLO_TEST_ASSETS_DIR) + "/demo/demo_tour.txt");
    ASSERT_FALSE(tour.empty());
    tour = std::regex_replace(tour, std::regex("screenshot "), "screenshot " + folder.string() + "/");
    EXPECT_EQ(Run(tour), 0) << err.str();
    for (const char* shot : {"demo_start.png", "demo_end.png"}) EXPECT_TRUE(fs::exists(folder / shot)) << shot;
    // What the tour did, seen from the scene.
    EXPECT_EQ(w.Find("/Canvas/NameField/Text").GetComponent<Label>()->text, "Tullo fa");
    const Vec3 box = w.Find("/Box").WorldPosition(), target = w.Find("/Target").WorldPosition();
    EXPECT_NEAR(box.x, target.x, 4);
    EXPECT_NEAR(box.y, target.y, 4);
}

TEST_F(DemoScript, FailedExpectationsSayWhatTheySawAndSetTheStatus) {
    const int status = Run(
        "expect text /Canvas/Status \"something else\"\n"
        "expect interactable /Canvas/Button false\n"
        "click /Canvas/Missing\n"
        "press /Box\n"
        "release\n");
    EXPECT_EQ(status, 1);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("t.txt:1: expect text /Canvas/Status \"something else\": saw \"Drag the"));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("t.txt:2: expect interactable /Canvas/Button false: saw true"));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("t.txt:3:"));
    EXPECT_THAT(err.str(), ::testing::Not(::testing::HasSubstr("t.txt:4")));
}

TEST_F(DemoScript, HiddenOrOffScreenObjectsCannotBeClicked) {
    w.Find("/Canvas/Button").SetActive(false);
    w.Find("/Box").localPosition = {5000, 0, 0};
    EXPECT_EQ(Run("click /Canvas/Button\ndrag /Box /Target\n"), 1);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("/Canvas/Button (selector /Canvas/Button) is not on screen"));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("drag: /Box (selector /Box) is not on screen"));
}

TEST_F(DemoScript, KeysByNameAndScreenshotsIntoMissingFolders) {
    EXPECT_EQ(Run("type /Canvas/NameField abc\nkey backspace\nkey Enter\nkey Tab\n"), 0) << err.str();
    EXPECT_EQ(w.Find("/Canvas/NameField/Text").GetComponent<Label>()->text, "ab");
    EXPECT_EQ(Run("key Space\nscreenshot " + (folder / "no" / "x.png").string() + "\n"), 1);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("unknown key name \"Space\""));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("does not exist"));
}

// A platform's main loop drives a script by calling Advance: each call runs at most one frame, so
// a drag or a wait is spread over as many calls as it has frames, with the platform's turn
// between them.
TEST_F(DemoScript, AdvanceRunsOneFrameAtATime) {
    struct Case {
        const char* script;
        std::int64_t frames;  // frames the script runs, the first one included (steps of 0.01 s)
    };
    const Case cases[] = {
        {"frames 3\n", 3},
        {"wait 0.05\n", 6},                   // the first frame, then five
        {"click /Canvas/Button\n", 3},        // the first frame, down, up
        {"drag /Box /Target 0.1\n", 13},      // the first frame, down, ten moves, up
        {"expect active /Box true\n", 0},     // no frame at all
    };
    for (const Case& c : cases) {
        PlatformWorld world{270, 480};
        world.world().LoadSceneNow(ReadSceneFile(std::string(TULLO_TEST_ASSETS_DIR) + "/scenes/demo.json"));
        automation::ScriptRunner runner(world.world(), automation::ParseScript(c.script, "t.txt"), out, err);
        std::int64_t steps = 0;
        for (;;) {
            const std::int64_t before = world.world().time().frameCount;
            const auto progress = runner.Advance();
            if (progress == automation::ScriptRunner::Progress::Finished) break;
            ASSERT_EQ(progress, automation::ScriptRunner::Progress::Stepped) << c.script;
            ASSERT_EQ(world.world().time().frameCount, before + 1) << c.script;
            ++steps;
        }
        EXPECT_EQ(steps, c.frames) << c.script;
        EXPECT_EQ(runner.status(), 0) << c.script << err.str();
    }
}

}  // namespace
}  // namespace engine::test
