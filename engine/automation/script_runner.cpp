/*
 * Runs a parsed script against the world by turning commands into a queue of small stages with
 * world frames between them. A command either acts at once or queues stages; the next command
 * starts only when the queue is empty. A stage's result says whether a frame must follow and
 * whether the same stage runs again after it. In lockstep mode a frame is also held back until
 * network answers and background work are done. Failures are reported and counted, and the script
 * goes on. Stages keep references to their commands, so the stored script must not change while it
 * runs.
 */
#include "engine/automation/script_runner.h"

#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

#include "engine/automation/script_input.h"
#include "engine/automation/script_layout.h"
#include "engine/automation/script_network.h"
#include "engine/automation/selector.h"
#include "engine/core/activity.h"
#include "engine/core/field_codec.h"
#include "engine/core/json.h"
#include "engine/core/world.h"
#include "engine/store/prefs.h"

namespace engine::automation {

namespace {

// Text that reads completely as a whole number becomes a JSON number; the rest stays a string.
// "12" and "-5" are numbers, while "1.5" is stopped by its dot. "1-2" passes the character test,
// but stoll uses only one of its three characters, so it stays text, as does a number too large
// for long long.
Json ArgumentValue(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos && text != "-") {
        try {
            std::size_t used = 0;
            const long long v = std::stoll(text, &used);
            if (used == text.size()) return v;
        } catch (...) {
        }
    }
    return text;
}

// Whole numbers are compared as decimal text, so a stored 7 matches 7 but not 07. A missing key
// reads as empty text, hence an expected "" also holds for a key that was never set.
std::string PrefText(const Prefs& prefs, const std::string& key) {
    const PrefValue* v = prefs.Find(key);
    if (!v) return "";
    if (auto* i = std::get_if<int>(v)) return std::to_string(*i);
    return std::get<std::string>(*v);
}

// Written as a JSON string, so quotes and line breaks inside the value are escaped and the message
// stays on one line.
std::string Quoted(const std::string& s) { return Json(s).dump(); }

// The first component on the object that has a field of this name; used for `text` and
// `interactable`, which widgets of several kinds carry.
std::pair<Component*, const FieldInfo*> ComponentWithField(SceneObject& o, const std::string& field) {
    // Components are searched in the object's own order, so when two of them have the field, the
    // earlier one is used.
    for (auto& c : o.components())
        if (const FieldInfo* f = c->type().FindField(field)) return {c.get(), f};
    return {nullptr, nullptr};
}

}  // namespace

// Takes over the script but keeps only references to the world and both streams, which must
// outlive the runner.
ScriptRunner::ScriptRunner(World& world, Script script, std::ostream& out, std::ostream& err)
    : world_(world), script_(std::move(script)), out_(out), err_(err) {}

// Drives the script to its end by itself. The short sleep on Waiting keeps polling from using a
// whole core; after a stepped frame it goes straight on, so a fixed clock runs as fast as frames
// can be computed.
int ScriptRunner::Run() {
    while (true) {
        const Progress progress = Advance();
        if (progress == Progress::Finished) break;
        if (progress == Progress::Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status();
}

// Does at most one world step per call, so a caller with its own loop can keep control between
// frames. A frame that is due comes before any further stage or command. Waiting means nothing was
// stepped and the call should be repeated later.
ScriptRunner::Progress ScriptRunner::Advance() {
    while (true) {
        if (frameDue_) {
            if (pauseDue_) {
                pauseDue_ = false;
                return Progress::Waiting;
            }
            // frameDue_ stays set here, so the next call asks again for the same frame instead of
            // moving on to the next stage.
            if (!ReadyForFrame()) return Progress::Waiting;
            frameDue_ = false;
            world_.Step();
            return Progress::Stepped;
        }
        if (stages_.empty()) {
            if (quit_ || next_ >= script_.commands.size()) {
                current_ = nullptr;
                return Progress::Finished;
            }
            current_ = &script_.commands[next_++];
            // A command that queues no stage, such as `expect`, is followed at once by the next
            // one. Several expectations in a row therefore look at the same frame.
            Execute(*current_);
            continue;
        }
        // Taken out before it runs: a stage may add the stages that follow it.
        Stage stage = std::move(stages_.front());
        stages_.pop_front();
        const Next next = stage();
        // A repeated stage goes back to the front, ahead of the stages queued behind it, and keeps
        // the counters captured in its lambda. Over moves on without a frame, Frame steps once and
        // moves on, FrameAgain steps once and repeats, and PauseAgain first returns Waiting to the
        // caller, then steps and repeats.
        if (next == Next::FrameAgain || next == Next::PauseAgain) stages_.push_front(std::move(stage));
        frameDue_ = next != Next::Over;
        pauseDue_ = next == Next::PauseAgain;
    }
}

// Queues an action followed by one frame, so the world handles it before the next stage runs. An
// empty function just queues the frame.
void ScriptRunner::ThenFrame(std::function<void()> before) {
    Then([before = std::move(before)] {
        if (before) before();
        return Next::Frame;
    });
}

// Adds a frame only when the world has not stepped yet, so a command at the top of a script meets
// a world that has run once. Later in the script it adds nothing.
void ScriptRunner::ThenFirstFrame() {
    if (world_.time().frameCount == 0) ThenFrame();
}

// Does not stop the script: later commands still run, and one run can report several failures. The
// line goes both to the error stream and to the world's log.
void ScriptRunner::Fail(const Command& c, const std::string& message) {
    ++failures_;
    const std::string line = script_.file + ":" + std::to_string(c.line) + ": " + message;
    err_ << line << std::endl;
    world_.log().Error("script " + line);
}

// Resolves the selector afresh on each use, since objects may come and go between frames. On null
// the failure has already been reported, so callers just return without a second message.
SceneObject* ScriptRunner::Select(const Command& c, const std::string& text) {
    if (!world_.scene()) {
        Fail(c, "no scene is loaded");
        return nullptr;
    }
    Resolved r = Resolve(ParseSelector(text), *world_.scene());
    if (!r.object) Fail(c, r.error);
    return r.object;
}

// One frame runs first, so work set off by the preceding command can start before the first look.
// The limit is real time, not game time, and counts from here. Idleness is tested before the
// deadline, so work that ended late still passes. Without an Activity service the command ends
// after that one frame.
void ScriptRunner::UntilIdle(const Command& c, double capSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(capSeconds);
    Activity* activity = world_.Find<Activity>();
    ThenFrame();
    Then([this, &c, capSeconds, deadline, activity] {
        const std::string busy = activity ? activity->Busy() : "";
        if (busy.empty()) return Next::Over;
        if (std::chrono::steady_clock::now() > deadline) {
            Fail(c, "until-idle: still busy after " + std::to_string(capSeconds).substr(0, 5) + " s: " + busy);
            return Next::Over;
        }
        return Next::PauseAgain;
    });
}

// Two gates in a fixed order: network answers, then background work. The state is kept between
// calls, so a refused call resumes at the same gate and an open one is not asked again for this
// frame. The order lets work started by an answer be waited for too.
bool ScriptRunner::ReadyForFrame() {
    if (!lockstep_) return true;
    using Clock = std::chrono::steady_clock;
    // A request that never ends must not stall the script for good; a loaded machine may still
    // take a while to answer.
    constexpr auto kCap = std::chrono::seconds(60);
    // The time limit starts at the first refusal, not when the gate is reached, and stays put over
    // repeated calls until it is reset.
    const auto overdue = [&] {
        if (!gateDeadline_) gateDeadline_ = Clock::now() + kCap;
        return Clock::now() > *gateDeadline_;
    };
    if (gate_ == Gate::Answers) {
        auto* network = world_.Find<ScriptNetwork>();
        // A cap of zero only polls; the waiting is done by the caller repeating the call.
        if (network && !network->WaitForAnswers(std::chrono::milliseconds(0))) {
            if (!overdue()) return false;
            if (current_) Fail(*current_, "lockstep: a request had no answer after 60 s; the frame ran without it");
        }
        // Clearing the deadline gives the background gate its own 60 seconds rather than what the
        // network left over.
        gate_ = Gate::Background;
        gateDeadline_.reset();
    }
    // Art being rasterised on worker threads: done before the frame, so the frame draws the
    // same copies on every run.
    if (gate_ == Gate::Background) {
        const Activity* activity = world_.Find<Activity>();
        if (activity && !activity->BackgroundBusy().empty()) {
            if (!overdue()) return false;
            if (current_) Fail(*current_, "lockstep: still busy after 60 s: " + activity->BackgroundBusy() + "; the frame ran without it");
        }
    }
    // Both gates close again for the next frame. This is also reached after a timeout, so a stuck
    // request delays the frame but does not prevent it.
    gate_ = Gate::Answers;
    gateDeadline_.reset();
    return true;
}

// Relies on the checks made when the script was parsed: arguments are indexed and converted here
// without further tests. Names are compared one after another, so a new command needs a branch
// here as well as an entry in the parser's table.
void ScriptRunner::Execute(const Command& c) {
    const auto& a = c.args;
    if (c.name == "wait") {
        // The target is fixed before any first frame is queued, so that frame counts towards the
        // wait.
        const std::int64_t target = world_.time().ticks + SecondsToTicks(std::stod(a[0]));
        ThenFirstFrame();
        Then([this, target] {
            if (world_.time().ticks >= target) return Next::Over;
            // On a fixed clock, game time moves with frames and pausing would only cost real time.
            // Otherwise the pause lets real time pass between looks.
            return world_.clock().fixed() ? Next::FrameAgain : Next::PauseAgain;
        });
    } else if (c.name == "frames") {
        // The counter lives in the lambda and survives because the same stage is queued again.
        // With 2, the calls see 2, 1 and 0; the first two ask for a frame and the third ends,
        // giving exactly two frames. Zero or less gives none.
        Then([left = std::stoll(a[0])]() mutable {
            if (left <= 0) return Next::Over;
            --left;
            return Next::FrameAgain;
        });
    } else if (c.name == "until-idle") {
        UntilIdle(c, a.empty() ? 10.0 : std::stod(a[0]));
    } else if (c.name == "lockstep") {
        // The mode is switched on even when the missing network is reported; the wait for
        // background work then still applies.
        lockstep_ = a[0] == "on";
        if (lockstep_ && !world_.Find<ScriptNetwork>()) Fail(c, "lockstep: this game has no network to wait for");
    } else if (c.name == "expect") {
        Expect(c);
    } else if (c.name == "call") {
        Call(c);
    } else if (c.name == "print") {
        Print(c);
    } else if (c.name == "quit") {
        quit_ = true;
    } else if (c.name == "click" || c.name == "press" || c.name == "release" || c.name == "type" || c.name == "key") {
        Pointer(c);
    } else if (c.name == "drag") {
        Drag(c);
    } else if (c.name == "screenshot") {
        auto* shots = world_.Find<ScriptScreenshots>();
        if (!shots) return Fail(c, "screenshot: this game runs without a renderer");
        ThenFirstFrame();
        Then([this, &c, shots] {
            std::string error;
            if (!shots->SaveFrame(c.args[0], error)) Fail(c, "screenshot " + c.args[0] + ": " + error);
            return Next::Over;
        });
    }
}

// Spreads a user's action over frames, so that down, up and text do not fall into the same one.
// `click` takes two frames, down and up; `type` adds a third for the text, after the click on its
// target. The object is looked up inside the stage, after any first frame.
void ScriptRunner::Pointer(const Command& c) {
    auto* input = world_.Find<ScriptInput>();
    if (!input) return Fail(c, c.name + ": this game runs without pointer input");
    ThenFirstFrame();
    Then([this, &c, input] {
        if (c.name == "release") {
            // Releases where the pointer was last pressed or a drag ended, since the command
            // itself names no place.
            input->PointerUp(last_);
            return Next::Frame;
        }
        if (c.name == "key") {
            if (!input->Key(c.args[0])) Fail(c, "key: unknown key name \"" + c.args[0] + "\"; use Backspace, Return, Escape or Tab");
            return Next::Frame;
        }
        SceneObject* o = Select(c, c.args[0]);
        if (!o) return Next::Over;
        auto p = input->ScreenPointOf(*o);
        if (!p) {
            Fail(c, c.name + ": " + o->Path() + " (selector " + c.args[0] + ") is not on screen");
            return Next::Over;
        }
        last_ = *p;
        input->PointerDown(*p);
        if (c.name == "press") return Next::Frame;
        // Queued only after the object was found on screen, so a failed command leaves no stray
        // release or text behind. `press` has returned by now and keeps the pointer down until a
        // later `release`.
        ThenFrame([input, p] { input->PointerUp(*p); });
        if (c.name == "type") ThenFrame([input, &c] { input->TypeText(c.args[1]); });
        return Next::Frame;
    });
}

// Both ends are looked up before the pointer goes down, so a failure leaves nothing pressed. Their
// positions are taken once; the path does not follow a target that moves during the drag.
void ScriptRunner::Drag(const Command& c) {
    auto* input = world_.Find<ScriptInput>();
    if (!input) return Fail(c, "drag: this game runs without pointer input");
    ThenFirstFrame();
    Then([this, &c, input] {
        SceneObject* from = Select(c, c.args[0]);
        SceneObject* to = Select(c, c.args[1]);
        if (!from || !to) return Next::Over;
        auto a = input->ScreenPointOf(*from);
        auto b = input->ScreenPointOf(*to);
        if (!a) {
            Fail(c, "drag: " + from->Path() + " (selector " + c.args[0] + ") is not on screen");
            return Next::Over;
        }
        if (!b) {
            Fail(c, "drag: " + to->Path() + " (selector " + c.args[1] + ") is not on screen");
            return Next::Over;
        }
        const double seconds = c.args.size() == 3 ? std::stod(c.args[2]) : 0.25;
        const double step = world_.clock().fixed() ? world_.clock().stepTicks() / static_cast<double>(kTicksPerSecond) : 1.0 / 60.0;
        // At 60 frames a second the default 0.25 s gives 15 moves. A duration of zero still gives
        // one, which avoids a division by zero and brings the pointer to the end.
        const int moves = std::max(1, static_cast<int>(std::ceil(seconds / step)));
        input->PointerDown(*a);
        Then([input, from = *a, to = *b, moves, i = 0]() mutable {
            ++i;
            // i runs from 1 to moves, so the last t is exactly 1 and lands on the target. From x
            // 100 to 400 in 15 moves, the first is at 120.
            const float t = static_cast<float>(i) / static_cast<float>(moves);
            input->PointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            return i < moves ? Next::FrameAgain : Next::Frame;
        });
        ThenFrame([this, input, to = *b] {
            input->PointerUp(to);
            last_ = to;
        });
        return Next::Frame;
    });
}

// Tests at once, without queueing a frame, so it sees the world as the last command left it.
// Preferences and the log come first because they need neither a scene nor a selector.
void ScriptRunner::Expect(const Command& c) {
    const auto& a = c.args;
    const std::string& what = a[0];
    if (what == "pref") {
        const std::string seen = PrefText(world_.prefs(), a[1]);
        if (seen != a[2])
            Fail(c, "expect pref " + a[1] + " " + Quoted(a[2]) + ": saw " + (world_.prefs().HasKey(a[1]) ? Quoted(seen) : "no such key"));
        return;
    }
    if (what == "log") {
        if (!world_.log().Contains(a[1])) Fail(c, "expect log " + Quoted(a[1]) + ": no log line contains it");
        return;
    }
    SceneObject* o = Select(c, a[1]);
    if (!o) return;
    if (what == "active") {
        const bool want = a[2] == "true";
        // Compares the object's own flag, not its parents': an object switched on under a hidden
        // parent still counts as active.
        if (o->activeSelf() != want)
            Fail(c, "expect active " + a[1] + " " + a[2] + ": " + o->Path() + " is " + (o->activeSelf() ? "shown" : "hidden"));
    } else if (what == "children") {
        long long n = 0;
        // Hidden children are left out, again by their own flag: five children with two switched
        // off count as 3.
        for (auto& child : o->children()) n += child->activeSelf() ? 1 : 0;
        if (n != std::stoll(a[2]))
            Fail(c, "expect children " + a[1] + " " + a[2] + ": " + o->Path() + " has " + std::to_string(n) + " shown children");
    } else if (what == "inside") {
        ExpectInside(c, *o);
    } else if (what == "text" || what == "interactable") {
        const std::string field = what;
        auto [component, f] = ComponentWithField(*o, field);
        if (!component) return Fail(c, "expect " + what + " " + a[1] + ": " + o->Path() + " has no component with " + what);
        const Json seen = f->write(*component, nullptr);
        // The type must match as well as the value: a field that is not written as a string fails
        // a `text` check, even if it would print the same.
        const bool ok = what == "text" ? (seen.is_string() && seen.get<std::string>() == a[2])
                                       : (seen.is_boolean() && seen.get<bool>() == (a[2] == "true"));
        if (!ok) Fail(c, "expect " + what + " " + a[1] + " " + (what == "text" ? Quoted(a[2]) : a[2]) + ": saw " + seen.dump());
    }
}

void ScriptRunner::ExpectInside(const Command& c, SceneObject& root) {
    auto* layout = world_.Find<ScriptLayout>();
    if (!layout) return Fail(c, "expect inside: this game runs without a screen");
    SceneObject* panel = nullptr;
    if (c.args.size() >= 3) {
        panel = Select(c, c.args[2]);
        if (!panel) return;
    }
    const float frame = c.args.size() == 4 ? std::stof(c.args[3]) : 0.0f;
    std::string expectation = "expect inside";
    for (std::size_t i = 1; i < c.args.size(); ++i) expectation += " " + c.args[i];
    // Each spill is a failure of its own, so one command can add several. An element off the
    // screen and outside the panel gives two.
    for (const std::string& spill : LayoutSpills(*layout, root, panel, frame)) Fail(c, expectation + ": " + spill);
}

void ScriptRunner::Call(const Command& c) {
    if (!world_.scene()) return Fail(c, "call: no scene is loaded");
    ThenFirstFrame();
    // A call that was made gets a frame for its effects; one that could not be made ends without
    // stepping.
    Then([this, &c] { return CallNow(c) ? Next::Frame : Next::Over; });
}

// Finds the component, then the method, then binds the argument, and reports the first step that
// fails. The split is at the first dot, so everything after it belongs to the method name.
bool ScriptRunner::CallNow(const Command& c) {
    const auto& a = c.args;
    const bool hasSelector = LooksLikeSelector(a[0]);
    const std::string& target = a[hasSelector ? 1 : 0];
    const std::string typeName = target.substr(0, target.find('.'));
    const std::string methodName = target.substr(target.find('.') + 1);
    const std::optional<std::string> arg = a.size() > (hasSelector ? 2u : 1u) ? std::optional(a.back()) : std::nullopt;
    Component* component = nullptr;
    if (hasSelector) {
        SceneObject* o = Select(c, a[0]);
        if (!o) return false;
        component = o->GetComponent(typeName);
        if (!component) return Failed(c, "call: " + o->Path() + " has no " + typeName + " component");
    } else {
        world_.scene()->Visit([&](SceneObject& o) {
            // The visit is not cut short, so this test is what keeps the first match. Without a
            // selector, the order of the visit decides between several components of the type.
            if (!component) component = o.GetComponent(typeName);
        });
        if (!component) return Failed(c, "call: no live " + typeName + " component in the scene");
    }
    const MethodInfo* m = component->type().FindMethod(methodName);
    if (!m) return Failed(c, "call: " + typeName + " has no method named \"" + methodName + "\"");
    std::function<void(Component&)> call;
    if (m->takesArgument) {
        if (!arg) return Failed(c, "call: " + target + " needs an argument");
        LoadContext ctx(*world_.scene(), world_.types(), &world_.assets());
        try {
            // Binding converts the argument before the method runs, so an unsuitable value is
            // reported as an argument error and the method is not called.
            call = m->bind(ArgumentValue(*arg), ctx);
        } catch (const std::exception& e) {
            return Failed(c, "call: argument of " + target + ": " + e.what());
        }
    } else {
        if (arg) return Failed(c, "call: " + target + " takes no argument");
        call = m->call;
    }
    world_.Guard(target, [&] { call(*component); });
    return true;
}

// Prints the state at once, without stepping a frame, as one JSON object on a single line that
// other tools can read line by line.
void ScriptRunner::Print(const Command& c) {
    SceneObject* o = Select(c, c.args[0]);
    if (!o) return;
    LoadContext ctx(*world_.scene(), world_.types(), &world_.assets());
    Json j = Json::object();
    j["path"] = o->Path();
    j["tag"] = o->tag;
    j["active"] = o->activeSelf();
    j["activeInHierarchy"] = o->activeInHierarchy();
    // This is the position relative to the parent; the one in the world follows under its own key.
    j["position"] = FieldCodec<Vec3>::Write(o->localPosition, nullptr);
    j["worldPosition"] = FieldCodec<Vec3>::Write(o->WorldPosition(), nullptr);
    j["children"] = o->children().size();
    Json comps = Json::array();
    for (auto& comp : o->components()) {
        Json cj = Json::object();
        cj["type"] = comp->TypeName();
        cj["enabled"] = comp->enabled;
        Json fields = Json::object();
        for (auto& f : comp->type().fields) fields[f.name] = f.write(*comp, &ctx);
        cj["fields"] = std::move(fields);
        if (Json state = comp->RuntimeState(); !state.is_null()) cj["state"] = std::move(state);
        comps.push_back(std::move(cj));
    }
    j["components"] = std::move(comps);
    // The indent of -1 keeps the output on one line. Invalid UTF-8 in a field is replaced instead
    // of making dump throw, and endl flushes, so a reader on a pipe gets the line right away.
    out_ << j.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

}  // namespace engine::automation
