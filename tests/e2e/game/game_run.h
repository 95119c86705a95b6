#pragma once
// Scripted runs of the real game: the tullo executable with the shipped scene, headless, on the
// fixed clock of 1/60 s, driven by an automation script and seeded so every draw is repeatable.
// The backend address points at a closed local port: its failures are only logged.
//
// The run's stdout (the `print` lines) and stderr (the console log) are read as one stream in
// the order they were written, so a test can tell which log lines fell between two prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/store/pref_values.h"
#include "tests/harness/temp_folder.h"

namespace game::e2e {

using engine::Json;

struct GameOutput {
    int status = -1;
    std::vector<std::string> lines;  // stdout and stderr, in order
    std::string Text() const;        // all of it, long lines cut, for failure messages

    // The objects printed by `print`, in script order, and the line each one is on.
    std::vector<Json> prints;
    std::vector<std::size_t> printLine;
    // How many lines read exactly `text` after print number `after`, before print number
    // `before`, or between the two.
    std::size_t LinesAfter(const std::string& text, std::size_t after) const;
    std::size_t LinesBefore(const std::string& text, std::size_t before) const;
    std::size_t LinesBetween(const std::string& text, std::size_t after, std::size_t before) const;

private:
    std::size_t CountLines(const std::string& text, std::size_t first, std::size_t end) const;
};

// A field of a component in one `print` line: print["components"][type]["fields"][field].
const Json& FieldOf(const Json& printed, const std::string& type, const std::string& field);
// The component itself (for its "enabled" flag).
const Json& ComponentOf(const Json& printed, const std::string& type);

// The shipped scene file, parsed, and a look-up in its object tree.
const Json& ShippedScene();
// The object at an absolute path ("/World/LivingTullo"); throws (failing the test) when it is missing.
const Json& SceneObjectAt(const std::string& path);
// A field of a component of an object of the shipped scene, as the scene file sets it.
const Json& SceneFieldOf(const std::string& path, const std::string& type, const std::string& field);
// The path of the first object, in tree order, that carries a component of `type`.
std::string PathWithComponent(const std::string& type);
// The path of the first object called `name` under `path`, in tree order ("" when none).
std::string FirstNamedUnder(const std::string& path, const std::string& name);

// A script laid out on the frame timeline. Frame 1 is the start-up frame at game time 0 and frame
// n is at (n - 1)/60 s; At(n) runs the game to the end of frame n. The pointer commands take a
// known number of frames, so every check lands on the frame it names.
class Timeline {
public:
    Timeline();
    // Runs frames until frame `frame` is done; the frame must not be in the past.
    Timeline& At(long frame);
    // A command that runs no frame: expect, print.
    Timeline& Check(const std::string& command);
    // Prints the object and returns the print's index in the run's output.
    std::size_t Print(const std::string& selector);
    // `call`: the method runs before the next frame, which the command then runs.
    Timeline& Call(const std::string& what);
    // `click`: pressed in one frame, released (and the button's action run) in the next.
    Timeline& Click(const std::string& selector);
    // `drag` in a single move: pressed, moved onto the slot (where the slot sees the part) and
    // released, one frame each.
    Timeline& Drop(const std::string& part, const std::string& slot);
    // `drag` over `moves` frames: pressed, moved a step each frame, released.
    Timeline& Drag(const std::string& part, const std::string& target, int moves);
    long Now() const { return frame_; }
    const std::string& Text() const { return text_; }

private:
    long frame_ = 0;
    std::size_t prints_ = 0;
    std::string text_;
};

class GameRun : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs the game on the data folder of this test with the script text and the seed.
    GameOutput Play(const std::string& script, std::uint64_t seed);
    // Writes keys into the store of the data folder, as an earlier run would have left them.
    void Preset(std::initializer_list<std::pair<const char*, engine::PrefValue>> keys);
    // Starts the next run on an empty store.
    void ForgetStore();

    const engine::test::TempFolder temp_;
    const std::filesystem::path dir_ = temp_.Path();
    std::filesystem::path data_;
    int runs_ = 0;
};

// Fails the test, with the run's output, when the script did not exit 0.
#define EXPECT_SCRIPT_HELD(run) EXPECT_EQ((run).status, 0) << (run).Text()

}  // namespace game::e2e
