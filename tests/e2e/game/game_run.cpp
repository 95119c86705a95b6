/*
 * Builds an automation script while counting the frames its commands use up, plays it in a
 * separate process of the game, and splits the output into lines and parsed prints. The index that
 * Timeline hands out for a print is the index into prints and printLine after Play, so a test can
 * read an object's state or count the log lines between two prints. The scene helpers answer from
 * the scene file alone, without a run. Preset and ForgetStore change the data folder, so they only
 * affect a Play that comes after them.
 */
#include "tests/e2e/game/game_run.h"

#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <sstream>

#include "engine/store/prefs.h"
#include "tests/harness/run_process.h"

namespace game::e2e {

namespace fs = std::filesystem;

std::string GameOutput::Text() const {
    // Printed objects can be long (the controller's print names some three hundred objects).
    constexpr std::size_t kLongest = 400;
    std::string all;
    // Only the returned copy is cut, at 400 characters plus " ..."; lines keeps the full text that
    // the counting compares.
    for (auto& l : lines) all += (l.size() > kLongest ? l.substr(0, kLongest) + " ..." : l) + "\n";
    return all;
}

// Counts in the half-open range from first up to, not including, end. The whole line must equal
// text, and a range that is empty or reversed gives 0.
std::size_t GameOutput::CountLines(const std::string& text, std::size_t first, std::size_t end) const {
    std::size_t n = 0;
    for (std::size_t i = first; i < end && i < lines.size(); ++i) n += lines[i] == text ? 1 : 0;
    return n;
}

std::size_t GameOutput::LinesAfter(const std::string& text, std::size_t after) const {
    // The + 1 steps over the print's own line. at() throws when the run ended before that print
    // came out, so a missing print cannot pass as a count of zero.
    return CountLines(text, printLine.at(after) + 1, lines.size());
}

std::size_t GameOutput::LinesBefore(const std::string& text, std::size_t before) const {
    return CountLines(text, 0, printLine.at(before));
}

std::size_t GameOutput::LinesBetween(const std::string& text, std::size_t after, std::size_t before) const {
    return CountLines(text, printLine.at(after) + 1, printLine.at(before));
}

const Json& ComponentOf(const Json& printed, const std::string& type) {
    // The first component of the type wins. The result refers into printed, which must outlive it.
    for (auto& c : printed.at("components"))
        if (c.at("type") == type) return c;
    throw std::runtime_error(printed.value("path", "?") + " has no " + type + " component in its print");
}

const Json& FieldOf(const Json& printed, const std::string& type, const std::string& field) {
    return ComponentOf(printed, type).at("fields").at(field);
}

const Json& ShippedScene() {
    // Parsed on the first call and kept until the program ends, so references and pointers into
    // the scene stay valid. If the lambda throws, the next call tries again.
    static const Json scene = [] {
        std::ifstream in(fs::path(TULLO_TEST_ASSETS_DIR) / "scenes" / "game.json");
        if (!in) throw std::runtime_error("cannot read the shipped scene under " TULLO_TEST_ASSETS_DIR);
        return Json::parse(in);
    }();
    return scene;
}

namespace {

const Json* ChildNamed(const Json& children, const std::string& name) {
    for (auto& c : children)
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

const Json* Walk(const std::string& path) {
    static const Json noChildren = Json::array();
    // The leading slash is dropped unread: "/World/LivingTullo" is walked as "World", then
    // "LivingTullo". A bare "/" leaves no parts and ends in nullptr.
    std::stringstream parts(path.substr(1));
    std::string part;
    const Json* level = &ShippedScene().at("objects");
    const Json* o = nullptr;
    while (std::getline(parts, part, '/')) {
        o = ChildNamed(*level, part);
        if (!o) return nullptr;
        // An object without children continues on a shared empty list, so a longer path finds
        // nothing and returns nullptr. The list is static because level keeps a pointer to it.
        level = o->contains("children") ? &o->at("children") : &noChildren;
    }
    return o;
}

// Depth first: a child is tested before its own descendants, and its whole subtree before its next
// sibling. The starting object itself is not a candidate.
bool FindNamed(const Json& o, const std::string& path, const std::string& name, std::string& found) {
    if (!o.contains("children")) return false;
    for (auto& c : o.at("children")) {
        const std::string p = path + "/" + c.value("name", "");
        if (c.value("name", "") == name) {
            found = p;
            return true;
        }
        if (FindNamed(c, p, name, found)) return true;
    }
    return false;
}

bool FindWithComponent(const Json& objects, const std::string& path, const std::string& type, std::string& found) {
    for (auto& o : objects) {
        const std::string p = path + "/" + o.value("name", "");
        if (o.contains("components"))
            for (auto& c : o.at("components"))
                if (c.at("type") == type) {
                    found = p;
                    return true;
                }
        if (o.contains("children") && FindWithComponent(o.at("children"), p, type, found)) return true;
    }
    return false;
}

}  // namespace

std::string PathWithComponent(const std::string& type) {
    std::string found;
    if (!FindWithComponent(ShippedScene().at("objects"), "", type, found)) throw std::runtime_error("the shipped scene has no " + type);
    return found;
}

const Json& SceneObjectAt(const std::string& path) {
    const Json* o = Walk(path);
    if (!o) throw std::runtime_error("the shipped scene has no object " + path);
    return *o;
}

const Json& SceneFieldOf(const std::string& path, const std::string& type, const std::string& field) {
    for (auto& c : SceneObjectAt(path).at("components"))
        if (c.at("type") == type) return c.at("fields").at(field);
    throw std::runtime_error("the shipped scene's " + path + " has no " + type + " component");
}

std::string FirstNamedUnder(const std::string& path, const std::string& name) {
    std::string found;
    // A name that is not found gives "", but a missing starting path still throws in
    // SceneObjectAt.
    return FindNamed(SceneObjectAt(path), path, name, found) ? found : "";
}

Timeline::Timeline() { text_ = "# Written by the game's end-to-end tests, one check per frame that it names.\n"; }

Timeline& Timeline::At(long frame) {
    // Naming the current frame is allowed and writes nothing. From frame 11, At(39) writes "frames
    // 28".
    if (frame < frame_) throw std::logic_error("the script is at frame " + std::to_string(frame_) + " already; it cannot go back to " + std::to_string(frame));
    if (frame > frame_) text_ += "frames " + std::to_string(frame - frame_) + "\n";
    frame_ = frame;
    return *this;
}

Timeline& Timeline::Check(const std::string& command) {
    text_ += command + "\n";
    return *this;
}

std::size_t Timeline::Print(const std::string& selector) {
    text_ += "print " + selector + "\n";
    // Only this method advances the count; a print command passed to Check would shift every later
    // index by one.
    return prints_++;
}

Timeline& Timeline::Call(const std::string& what) {
    if (frame_ == 0) throw std::logic_error("run the start-up frame before a call");
    text_ += "call " + what + "\n";
    ++frame_;
    return *this;
}

Timeline& Timeline::Click(const std::string& selector) {
    if (frame_ == 0) throw std::logic_error("run the start-up frame before a click");
    text_ += "click " + selector + "\n";
    // From frame 10 the press is in frame 11 and the release in frame 12, which Now() then
    // returns.
    frame_ += 2;
    return *this;
}

Timeline& Timeline::Drop(const std::string& part, const std::string& slot) {
    if (frame_ == 0) throw std::logic_error("run the start-up frame before a drag");
    // A drag shorter than one frame moves the pointer once.
    text_ += "drag " + part + " " + slot + " 0.01\n";
    // Press, move and release: a drop begun at frame 9 leaves the timeline at frame 12.
    frame_ += 3;
    return *this;
}

Timeline& Timeline::Drag(const std::string& part, const std::string& target, int moves) {
    if (frame_ == 0) throw std::logic_error("run the start-up frame before a drag");
    // The runner moves ceil(seconds / frame) times: the time is written a hair short of `moves`
    // frames (cut to microseconds) so that rounding cannot add a move.
    const long micros = static_cast<long>(moves) * 1'000'000 / 60;
    std::ostringstream seconds;
    // The fraction is padded to six digits: 3 moves are 50000 microseconds, written "0.050000";
    // unpadded it would read as half a second.
    seconds << micros / 1'000'000 << "." << std::setw(6) << std::setfill('0') << micros % 1'000'000;
    text_ += "drag " + part + " " + target + " " + seconds.str() + "\n";
    frame_ += moves + 2;
    return *this;
}

void GameRun::SetUp() {
    data_ = dir_ / "data";
    fs::create_directories(data_);
}

GameOutput GameRun::Play(const std::string& script, std::uint64_t seed) {
    const fs::path file = dir_ / ("script-" + std::to_string(++runs_) + ".txt");
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before the game starts.
    std::ofstream(file) << script;
    // One stream for both outputs: the shell makes stderr a copy of stdout, and every print
    // flushes its line, so lines arrive in the order the game wrote them.
    const std::vector<std::string> argv = {
        "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", TULLO_EXE, "--headless", "--data-dir", data_.string(),
        "--seed", std::to_string(seed), "--script", file.string(),
        "--base-url", "http://127.0.0.1:9/tullo/api/", "--probe-url", "http://127.0.0.1:9/"};
    const engine::test::ProcessResult r = engine::test::RunProcess(argv);
    GameOutput out;
    out.status = r.status;
    std::stringstream text(r.out + r.err);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("{\"path\":", 0) == 0) {
            out.prints.push_back(Json::parse(line));
            // Has to come before the push_back into lines below: the current size is the index
            // this line is about to get.
            out.printLine.push_back(out.lines.size());
        }
        out.lines.push_back(line);
    }
    return out;
}

void GameRun::Preset(std::initializer_list<std::pair<const char*, engine::PrefValue>> keys) {
    auto prefs = engine::Prefs::Open(data_ / "prefs.sqlite3", {});
    for (auto& [key, value] : keys) {
        // A value that is not an int is taken as a string; std::get throws if it holds something
        // else.
        if (auto* i = std::get_if<int>(&value))
            prefs->SetInt(key, *i);
        else
            prefs->SetString(key, std::get<std::string>(value));
    }
    // A failed ASSERT leaves only this function; the test is marked failed but its body carries
    // on.
    ASSERT_TRUE(prefs->Commit());
}

void GameRun::ForgetStore() {
    fs::remove_all(data_);
    fs::create_directories(data_);
}

}  // namespace game::e2e
