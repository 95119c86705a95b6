// How long each frame takes while the screen changes: the game world in a real window (run it
// under Xvfb, or on a desktop) at 540x960 on the real clock, paced at 60 frames a second as the
// main loop paces a moving screen, taken by a script to a state and then through a scene of
// player actions, every frame of which is timed (World::Step, drawing and presenting
// included). Prints the longest frame, the 99th percentile and how many frames took longer than
// 16.7 ms, per scene.
//
//   tullo_frames_bench [SCENE...]    SCENE: panels | reveal | reaction | paging | wall (all)
//
//   panels    every panel and popup opened in turn from the living character's screen
//   reveal    a first start: the ten parts dropped on the outline, the reveal and its banner
//   reaction  the animate button pressed three times, each reaction played to its end
//   paging    the accessories panel swiped through its five pages
//   wall      the wall opened, filling with its pictures, and MORE twice
//
// Output: one line per scene, "SCENE frames=N max_ms=M p99_ms=P median_ms=D over_16_7=K texts=T
// texts_main=TM tints_main=I svgs=S": besides the times, how many labels' texts were drawn in
// all and how many of them on the main thread, the tinted copies made on the main thread, and
// the SVG rasterisations, during the scene. With --slow-frames, every frame over 16.7 ms is
// also told on stderr with what the main thread made in it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/game/game_bench_world.h"
#include "engine/automation/script_input.h"
#include "engine/automation/selector.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);

// Plays the measured actions through the same services a script uses, stepping and timing
// every frame itself (a ScriptRunner steps frames it does not time).
class TimedPlayer {
public:
    TimedPlayer(bench::GameWorld& g, bool tellSlowFrames)
        : w_(g.world()), renderer_(g.renderer()), input_(w_.Get<engine::automation::ScriptInput>()), tellSlow_(tellSlowFrames),
          start_(Count()) {}

    // What the renderer made: labels' texts, of those on the main thread, tints on the main
    // thread, SVG rasterisations.
    struct Made {
        std::int64_t texts, textsMain, tintsMain, svgs;
        Made operator-(const Made& o) const { return {texts - o.texts, textsMain - o.textsMain, tintsMain - o.tintsMain, svgs - o.svgs}; }
    };
    Made Count() const {
        return {renderer_.textsDrawn(), renderer_.textsDrawnOnMainThread(), renderer_.tintsMadeOnMainThread(), renderer_.svgRasterisations()};
    }
    Made MadeSinceStart() const { return Count() - start_; }

    void Run(double seconds) {
        const int frames = static_cast<int>(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) Frame();
    }
    void Click(const std::string& selector) {
        const engine::Vec2 at = PointOf(selector);
        input_.PointerDown(at);
        Frame();
        input_.PointerUp(at);
        Frame();
    }
    void Drag(const std::string& from, const std::string& to) { DragBetween(PointOf(from), PointOf(to)); }
    // From the object by that many frame pixels (from the bottom left).
    void DragBy(const std::string& from, engine::Vec2 by) {
        const engine::Vec2 a = PointOf(from);
        DragBetween(a, {a.x + by.x, a.y + by.y});
    }
    const std::vector<double>& frameMs() const { return ms_; }

private:
    void DragBetween(engine::Vec2 a, engine::Vec2 b, double seconds = 0.25) {
        const int moves = std::max(1, static_cast<int>(std::ceil(seconds * 60)));
        input_.PointerDown(a);
        Frame();
        for (int i = 1; i <= moves; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(moves);
            input_.PointerMove({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            Frame();
        }
        input_.PointerUp(b);
        Frame();
    }
    engine::Vec2 PointOf(const std::string& selector) {
        const engine::automation::Resolved r = engine::automation::Resolve(engine::automation::ParseSelector(selector), *w_.scene());
        if (!r.object) throw std::runtime_error(r.error);
        const auto at = input_.ScreenPointOf(*r.object);
        if (!at) {
            std::string why = selector + " is not on screen";
            for (engine::SceneObject* o = r.object; o; o = o->parent())
                if (!o->activeSelf()) why += " (" + o->Path() + " is hidden)";
            throw std::runtime_error(why);
        }
        return *at;
    }
    // One frame, timed, then the rest of its 1/60 s asleep (work on other threads goes on).
    void Frame() {
        const Made before = Count();
        const auto t0 = Clock::now();
        w_.Step();
        const auto t1 = Clock::now();
        ms_.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (tellSlow_ && ms_.back() > 16.7) {
            const Made d = Count() - before;
            std::fprintf(stderr, "slow frame %zu: %.2f ms, texts %lld (main thread %lld), tints on the main thread %lld, svgs %lld\n",
                         ms_.size(), ms_.back(), static_cast<long long>(d.texts), static_cast<long long>(d.textsMain),
                         static_cast<long long>(d.tintsMain), static_cast<long long>(d.svgs));
        }
        next_ += kFrame;
        if (next_ < t1) next_ = t1;  // late: the next frame starts now, no catching up
        std::this_thread::sleep_until(next_);
    }

    engine::World& w_;
    engine::Renderer& renderer_;
    engine::automation::ScriptInput& input_;
    bool tellSlow_;
    Made start_;
    std::vector<double> ms_;
    Clock::time_point next_ = Clock::now();
};

const char* const kParts[] = {"leftleg", "rightleg", "rainbow", "clay", "vindle", "hands", "lefteye", "righteye", "lips", "eyebrows"};
const std::string kAccessories = "/Canvas/BottomPanels/AccessoriesScroll";
const char* const kAccessoryPages[] = {"Caps", "Sunglasses", "Hands", "Eyebrows", "Necklaces"};

struct Scene {
    std::string name;
    bench::GameWorldSetup setup;
    void (*play)(TimedPlayer&);
};

bench::GameWorldSetup Setup(std::string script, bool returning = true) {
    bench::GameWorldSetup s;
    s.width = 540;
    s.height = 960;
    s.headless = false;
    s.realClock = true;
    s.returningPlayer = returning;
    s.expectWall = false;
    s.script = std::move(script);
    return s;
}

std::vector<Scene> Scenes() {
    return {
        {"panels", Setup(bench::kToLiving),
         [](TimedPlayer& p) {
             for (const char* button : {"@Tullo.clothesBtn", "@Tullo.accessoriesBtn", "@Tullo.bgBtn", "@Tullo.clothesBtn"}) {
                 p.Click(button);
                 p.Run(1.5);
             }
             for (const char* popup : {"@Tullo.infoBtn", "@Tullo.rateusBtn"}) {
                 p.Click(popup);
                 p.Run(1.0);
                 p.Click(std::string(popup == std::string("@Tullo.infoBtn") ? "/Canvas/Info" : "/Canvas/RateUs") + "/Close");
                 p.Run(0.5);
             }
         }},
        {"reveal", Setup("frames 2\nwait 1\n", false),
         [](TimedPlayer& p) {
             for (std::size_t i = 0; i < std::size(kParts); ++i)
                 p.Drag("@Tullo.scrollElements[" + std::to_string(i) + "]", std::string("Builder#") + kParts[i]);
             p.Run(7.0);
         }},
        {"reaction", Setup(bench::kToLiving),
         [](TimedPlayer& p) {
             for (int i = 0; i < 3; ++i) {
                 p.Click("@Tullo.animateBtn");
                 p.Run(2.5);
             }
         }},
        {"paging", Setup(bench::kToLiving + "click @Tullo.accessoriesBtn\nuntil-idle 10\nwait 1\n"),
         [](TimedPlayer& p) {
             for (int page = 0; page + 1 < static_cast<int>(std::size(kAccessoryPages)); ++page) {
                 const std::string at = kAccessories + "/Content/" + kAccessoryPages[page];
                 // A swipe to the left from the page's title to where its first tile is (the
                 // catalogue may hide the tile itself): 380 x 143 design units, half in pixels.
                 p.DragBy(at + "/Title", {-190, -71.5f});
                 p.Run(1.5);
             }
             p.Click(kAccessories + "/Content/Necklaces/Title");  // the last page is shown (or this throws)
         }},
        {"wall", Setup(bench::kToLiving),
         [](TimedPlayer& p) {
             p.Click("@Tullo.wallPostBtn");
             p.Run(6.0);
             for (int i = 0; i < 2; ++i) {
                 p.Click("/Canvas/Wall/ShowMore");
                 p.Run(2.5);
             }
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> wanted(argv + 1, argv + argc);
    const bool tellSlow = std::erase(wanted, "--slow-frames") > 0;
    int failed = 0;
    for (const Scene& scene : Scenes()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), scene.name) == wanted.end()) continue;
        try {
            const bench::Backend backend;
            bench::GameWorld g(backend, scene.setup);
            TimedPlayer player(g, tellSlow);
            scene.play(player);
            const TimedPlayer::Made made = player.MadeSinceStart();
            std::vector<double> ms = player.frameMs();
            std::sort(ms.begin(), ms.end());
            const double p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1)];
            const double median = ms[ms.size() / 2];
            const auto over = std::count_if(ms.begin(), ms.end(), [](double m) { return m > 16.7; });
            std::printf("%s frames=%zu max_ms=%.2f p99_ms=%.2f median_ms=%.2f over_16_7=%ld texts=%lld texts_main=%lld tints_main=%lld svgs=%lld\n",
                        scene.name.c_str(), ms.size(), ms.back(), p99, median, static_cast<long>(over), static_cast<long long>(made.texts),
                        static_cast<long long>(made.textsMain), static_cast<long long>(made.tintsMain), static_cast<long long>(made.svgs));
            std::fflush(stdout);
        } catch (const std::exception& e) {
            std::cerr << "tullo_frames_bench: " << scene.name << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
