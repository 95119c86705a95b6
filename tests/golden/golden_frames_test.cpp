// The shipped screens checked as pictures: each screen is reached by a script through the real
// input path, rendered headless at 540 x 960 on the fixed clock of 1/60 s with a fixed seed,
// against a real tullo-server with a wall of pictures drawn by the test (or, for the offline
// message, against a port that refuses connections), in lockstep with the network so every
// answer lands in the same frame. The frame is compared with tests/golden/<screen>.png.
//
// GoldenFrame.*: the frame matches its reference within kTolerance; on failure the frame and a
//   picture of the differing pixels are written under the build folder, and their paths printed.
// InsidePanels.*: every shown element that takes pointer input lies on screen and inside the
//   panel it belongs to (`expect inside`).
//
// TULLO_GOLDEN_REGENERATE=1 (tests/golden/regenerate) renders each screen twice, checks that the
// two frames are identical, and writes the reference instead of comparing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>

#include "engine/store/prefs.h"
#include "tests/golden/demo_backend.h"
#include "tests/golden/frame_compare.h"
#include "tests/harness/child_process.h"
#include "tests/support/refusing_port.h"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Software rendering of the same scene is exact from run to run (regeneration checks that);
// the slack allows for a different build of the rasteriser or the font library: a channel may
// be off by 24 of 255 (anti-aliased edges), and 0.2 % of the pixels (about a thousand of the
// frame's 518,400: a few glyphs) may differ by more.
constexpr Tolerance kTolerance{24, 0.002};
constexpr int kWallPosts = 12;

// The painted frame around each panel's face, in world units, as the art lays it out: the bottom
// strip (ui/panel_bottom.svg, drawn at 1080 x 400), the popups (ui/panel_small.svg and
// ui/panel_large.svg at their own width) and the wall (ui/panel_large.svg at 1040 x 1780). Each is
// the narrowest side of the coloured band inside which the panel's controls must stay.
const std::string kBottomFrame = "30", kPopupFrame = "36", kWallFrame = "41";

const std::string kBars[] = {"/Canvas/TopBar", "/Canvas/SecondBar", "/Canvas/LeftBar", "/Canvas/RightBar"};

// The ten parts dropped on the outline in the order the panel offers them, and the five seconds
// until the living character is shown.
std::string Assembled() {
    static const char* const kParts[] = {"leftleg", "rightleg", "rainbow", "clay", "vindle", "hands", "lefteye", "righteye", "lips", "eyebrows"};
    std::string s;
    for (std::size_t i = 0; i < std::size(kParts); ++i) s += "drag @Tullo.scrollElements[" + std::to_string(i) + "] Builder#" + kParts[i] + "\n";
    return s;
}
const std::string kAssemble = Assembled();
const std::string kAlive = kAssemble + "wait 5.2\nexpect active @Tullo.animatedTullo true\n";

const std::string kAccessories = "/Canvas/BottomPanels/AccessoriesScroll";
const std::string kAccessoryPages[] = {"Caps", "Sunglasses", "Hands", "Eyebrows", "Necklaces"};

// The accessories panel turned to page `page` (0: the first), one swipe a page: a drag from the
// page's title to its first tile, then the glide to the next page.
std::string AccessoriesPage(int page) {
    std::string s = kAlive + "click @Tullo.accessoriesBtn\nuntil-idle 60\nwait 1\n";
    for (int p = 0; p < page; ++p) {
        const std::string at = kAccessories + "/Content/" + kAccessoryPages[p];
        s += "drag " + at + "/Title " + at + "/Row/Tile0\nwait 1.5\n";
    }
    return s + "expect active " + kAccessories + "/Content/" + kAccessoryPages[page] + " true\n";
}

const std::string kWall = kAlive + "click @Tullo.wallPostBtn\nwait 5.5\nuntil-idle 60\nwait 1\n";
const std::string kMore = "click /Canvas/Wall/ShowMore\nuntil-idle 60\nwait 1\n";

struct Screen {
    std::string name;                // the reference is tests/golden/<name>.png
    std::string steps;               // the script that reaches the screen
    std::vector<std::string> inside;  // `expect inside` arguments: ELEMENTS [PANEL]
    bool online = true;              // against the server; otherwise every request is refused
};

// Test names show the screen's name, not the bytes of the struct.
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

std::vector<std::string> WithBars(std::vector<std::string> checks) {
    for (auto& bar : kBars) checks.push_back(bar);
    return checks;
}

// A popup: each of its controls inside its panel, and the whole popup on screen. Its close badge
// sits on the panel's corner by design, so it is held to the screen only.
std::vector<std::string> Popup(const std::string& popup, std::initializer_list<const char*> controls) {
    std::vector<std::string> checks{popup};
    for (const char* c : controls) checks.push_back(popup + "/" + c + " " + popup + "/Panel " + kPopupFrame);
    return checks;
}

std::vector<Screen> Screens() {
    std::vector<Screen> screens = {
        {"assembly", "wait 1.6\n",
         {"/Canvas/BottomPanels/TulloScroll /Canvas/BottomPanels/TulloScroll/Panel " + kBottomFrame, "/World", "/Canvas"}},
        {"reveal", kAssemble + "wait 1.2\n", {"/Canvas"}},
        {"living", kAlive + "wait 0.5\n", {"/World", "/Canvas"}},
        {"shirts", kAlive + "click @Tullo.clothesBtn\nuntil-idle 60\nwait 1\n",
         WithBars({"/Canvas/BottomPanels/ClothesScroll /Canvas/BottomPanels/ClothesScroll/Panel " + kBottomFrame})},
        {"backgrounds", kAlive + "click @Tullo.bgBtn\nuntil-idle 60\nwait 1\n",
         WithBars({"/Canvas/BottomPanels/BgScroll /Canvas/BottomPanels/BgScroll/Panel " + kBottomFrame})},
        {"purchase-with-coupon",
         AccessoriesPage(0) + "click @Tullo.scrollCap[2]\ntype @APIManager.myinput TULLO10\nclick /Canvas/PurchasePanel/Validate\n"
                              "until-idle 60\nwait 1\nexpect text @APIManager.mymessage \"Coupon Applied Successfully !\"\n",
         Popup("/Canvas/PurchasePanel", {"Coupon", "Validate", "Buy", "Cancel"})},
        {"wall-5", kWall + "expect children @APIManager.parent 5\n", {"/Canvas/Wall /Canvas/Wall/Backdrop " + kWallFrame}},
        {"wall-12", kWall + kMore + kMore + "expect children @APIManager.parent 12\n", {"/Canvas/Wall /Canvas/Wall/Backdrop " + kWallFrame}},
        {"wall-12-scrolled",
         kWall + kMore + kMore + "drag @APIManager.parent/[2] /Canvas/Wall/Title 0.5\nwait 1\n",
         {"/Canvas/Wall /Canvas/Wall/Backdrop " + kWallFrame}},
        {"offline", kAlive + "click @Tullo.clothesBtn\nuntil-idle 60\nwait 1\nexpect active /Canvas/Nointernet true\n",
         Popup("/Canvas/Nointernet", {"Ok"}), false},
    };
    for (int page = 0; page < 5; ++page) {
        std::string name = kAccessoryPages[page];
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        screens.push_back({"accessories-" + name, AccessoriesPage(page),
                           WithBars({kAccessories + "/Content/" + kAccessoryPages[page] + " " + kAccessories + "/Panel " + kBottomFrame})});
    }
    return screens;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text with every character outside [A-Za-z0-9] replaced by `with`.
std::string Plain(std::string text, char with) {
    for (auto& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = with;
    return text;
}

// What one scripted run to a screen left: its frame, and the script's failures, split into those
// before the screenshot (the screen was not reached as written) and the layout checks after it.
struct ScreenRun {
    fs::path frame;
    std::vector<std::string> stepFailures, spills;
    std::string output;
};

class ScreenTest : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::path(::testing::TempDir()) / ("tullo-golden-" + std::to_string(::getpid()) + "-" + Plain(test, '_'));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the game from a fresh store to the screen (run `n` of this test), takes the frame and
    // checks the layout.
    ScreenRun Run(const Screen& s, int n) {
        const fs::path data = dir_ / ("data-" + std::to_string(n));
        fs::create_directories(data);
        {
            // The rating prompt would cover the screen; a player who has rated never sees it.
            auto prefs = engine::Prefs::Open(data / "prefs.sqlite3", {});
            prefs->SetInt("rateus", 1);
            if (!prefs->Commit()) throw std::runtime_error("cannot preset the store in " + data.string());
        }
        ScreenRun run;
        run.frame = dir_ / (s.name + "-" + std::to_string(n) + ".png");
        std::string script = "# " + s.name + "\nlockstep on\nuntil-idle 60\n" + s.steps + "screenshot " + run.frame.string() + "\n";
        const long shotLine = std::count(script.begin(), script.end(), '\n');
        for (auto& check : s.inside) script += "expect inside " + check + "\n";
        script += "quit\n";
        const fs::path file = dir_ / (s.name + ".txt");
        std::ofstream(file) << script;

        std::string base, probe;
        std::unique_ptr<engine::test::RefusingPort> refusing;
        if (s.online) {
            if (!backend_) backend_ = std::make_unique<DemoBackend>(dir_ / "backend", kWallPosts);
            base = backend_->Url() + "/tullo/api/";
            probe = backend_->Url() + "/healthz";
        } else {
            refusing = std::make_unique<engine::test::RefusingPort>();
            base = refusing->Url("/tullo/api/");
            probe = refusing->Url("/healthz");
        }
        const fs::path out = dir_ / (s.name + "-" + std::to_string(n) + ".out"), err = dir_ / (s.name + "-" + std::to_string(n) + ".err");
        std::optional<int> status;
        {
            engine::test::ChildProcess game({TULLO_EXE, "--headless", "--window", "540x960", "--seed", "7", "--data-dir", data.string(),
                                             "--base-url", base, "--probe-url", probe, "--script", file.string()},
                                            out, err);
            // Far above the few seconds a run takes, below ctest's limit: a game that hangs is
            // reported with its output (and killed when `game` goes away).
            status = game.Wait(std::chrono::seconds(240));
        }
        const std::string errors = ReadAll(err);
        run.output = ReadAll(out) + errors;
        if (!status)
            run.stepFailures.push_back("the game was still running after 240 s");
        else if (*status != 0 && *status != 1)
            run.stepFailures.push_back("the game exited with status " + std::to_string(*status));
        // Failures read "FILE:LINE: message".
        const std::string prefix = file.string() + ":";
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) != 0) continue;
            const std::size_t colon = line.find(':', prefix.size());
            if (colon == std::string::npos) continue;
            const std::string number = line.substr(prefix.size(), colon - prefix.size());
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
            (std::stol(number) > shotLine ? run.spills : run.stepFailures).push_back("line " + number + line.substr(colon));
        }
        return run;
    }

    static std::string Lines(const std::vector<std::string>& lines) {
        std::string all;
        for (auto& l : lines) all += "  " + l + "\n";
        return all;
    }

    fs::path dir_;
    std::unique_ptr<DemoBackend> backend_;
};

class GoldenFrame : public ScreenTest {};
class InsidePanels : public ScreenTest {};

TEST_P(GoldenFrame, MatchesTheReference) {
    const Screen& s = GetParam();
    const fs::path reference = fs::path(TULLO_GOLDEN_DIR) / (s.name + ".png");
    const ScreenRun run = Run(s, 1);
    ASSERT_TRUE(run.stepFailures.empty()) << "the script did not reach the screen " << s.name << ":\n"
                                          << Lines(run.stepFailures) << run.output;
    const std::optional<engine::Picture> frame = ReadPng(run.frame);
    ASSERT_TRUE(frame) << "the script wrote no readable frame " << run.frame << "\n" << run.output;

    if (std::getenv("TULLO_GOLDEN_REGENERATE")) {
        const ScreenRun again = Run(s, 2);
        const std::optional<engine::Picture> second = ReadPng(again.frame);
        ASSERT_TRUE(second) << again.output;
        const Comparison same = Compare(*frame, *second, 0);
        ASSERT_TRUE(same.sameSize && same.differing == 0)
            << s.name << " renders differently from run to run (" << same.Describe()
            << "): something in it depends on time or on the order answers came in; no reference written";
        WritePng(*frame, reference);
        std::cout << "wrote " << reference.string() << "\n";
        return;
    }

    const std::optional<engine::Picture> expected = ReadPng(reference);
    const fs::path out = fs::path(TULLO_GOLDEN_OUT_DIR);
    const fs::path actual = out / (s.name + ".actual.png"), diff = out / (s.name + ".diff.png");
    if (!expected) {
        WritePng(*frame, actual);
        FAIL() << "no reference picture " << reference.string() << " (the frame is " << actual.string()
               << "); write it with tests/golden/regenerate";
    }
    const Comparison c = Compare(*frame, *expected, kTolerance.channel);
    if (c.Within(kTolerance)) return;
    WritePng(*frame, actual);
    WritePng(DiffPicture(*frame, *expected, kTolerance.channel), diff);
    ADD_FAILURE() << s.name << " differs from " << reference.string() << ": " << c.Describe() << "; at most "
                  << std::to_string(kTolerance.differingShare * 100).substr(0, 4) << " % may be off by more than " << kTolerance.channel << "\n  frame: "
                  << actual.string() << "\n  differences (magenta): " << diff.string()
                  << "\nIf the change is intended, run tests/golden/regenerate and review the pictures.";
}

TEST_P(InsidePanels, EveryInteractiveElementLiesInsideItsPanelAndOnScreen) {
    const Screen& s = GetParam();
    const ScreenRun run = Run(s, 1);
    ASSERT_TRUE(run.stepFailures.empty()) << "the script did not reach the screen " << s.name << ":\n"
                                          << Lines(run.stepFailures) << run.output;
    EXPECT_TRUE(run.spills.empty()) << s.name << ":\n" << Lines(run.spills);
}

std::string NameOf(const ::testing::TestParamInfo<Screen>& info) {
    return Plain(info.param.name, '_');
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenFrame, ::testing::ValuesIn(Screens()), NameOf);
INSTANTIATE_TEST_SUITE_P(Screens, InsidePanels, ::testing::ValuesIn(Screens()), NameOf);

}  // namespace
}  // namespace golden
