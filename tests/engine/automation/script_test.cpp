// The automation script: parsing, selectors, expectations and exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "engine/automation/script_runner.h"
#include "engine/automation/selector.h"
#include "tests/engine/core/probe.h"
#include "tests/harness/test_world.h"

namespace engine::automation {
namespace {

using engine::test::Probe;
using engine::test::TestWorld;

TEST(ScriptParse, WordsQuotesAndComments) {
    // Quotes make an empty word possible: the pair "" counts as an argument, while the double
    // space before it adds none.
    EXPECT_THAT(SplitWords(R"(expect text /A "two words"  "" x)"), ::testing::ElementsAre("expect", "text", "/A", "two words", "", "x"));
    // A backslash keeps a quote inside the word, so the text can itself contain quoted words.
    EXPECT_THAT(SplitWords(R"(type /A "say \"hi\"")"), ::testing::ElementsAre("type", "/A", "say \"hi\""));
    const Script s = ParseScript("# a comment\n\n  wait 2.5\nframes 3 \n", "t.txt");
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0].line, 3);
    EXPECT_EQ(s.commands[1].args, std::vector<std::string>{"3"});
}

TEST(ScriptParse, BadLinesNameFileAndLine) {
    // Each bad line is paired with a part of its message. The first two also pin the file and line
    // prefix; the others check only the wording.
    const std::pair<const char*, const char*> cases[] = {
        {"jump 3", "t.txt:2: unknown command \"jump\""},
        {"wait", "t.txt:2: wrong number of arguments; write: wait SECONDS"},
        {"wait soon", "expected a number of seconds"},
        {"frames -1", "expected a whole number of frames"},
        {"expect active /A maybe", "expected true or false"},
        {"expect colour /A red", "unknown expectation \"colour\""},
        {"expect text /A \"open", "not closed"},
        {"click Tullo", "is not a selector"},
        {"click @Tullo", "write @Type.field"},
        {"print /A//B", "empty name between slashes"},
        {"call Tullo", "Type.Method"},
        {"expect children /A many", "whole number of children"},
    };
    for (auto [line, expected] : cases) {
        try {
            ParseScript(std::string("wait 1\n") + line + "\n", "t.txt");
            ADD_FAILURE() << line << ": parsed";
        } catch (const ScriptError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(expected)) << line;
        }
    }
}

// The tests below lean on three details: Panel is hidden but still the first child of Canvas, the
// second entry of the list is Coins itself, and only one of the two children of 17 is shown.
const char* kScene = R"({ "name": "s", "objects": [
  { "name": "Canvas", "children": [
      { "name": "Panel", "active": false },
      { "name": "Coins", "tag": "money", "components": [ { "type": "Probe", "fields": {
          "label": "coins", "other": "/Canvas/Panel", "list": ["/Canvas/Panel", "/Canvas/Coins"] } } ],
        "children": [ { "name": "17", "children": [ { "name": "a" }, { "name": "b", "active": false } ] } ] } ] } ] })";

TEST(Selectors, EveryFormResolvesOrSaysWhatDidNotMatch) {
    TestWorld w(engine::test::RegisterProbe);
    w.Load(kScene);
    // A selector starts at a path, a field or a tagged component and may go on downwards. In
    // @Probe.list[1]/17/[0] the list entry is Coins, 17 is a child's name and [0] the first child,
    // which is a. In /[0]/[1] the hidden Panel still takes index 0, so index 1 is Coins.
    const std::pair<const char*, const char*> found[] = {
        {"/Canvas/Coins/17/b", "/Canvas/Coins/17/b"},
        {"@Probe.other", "/Canvas/Panel"},
        {"@Probe.list[1]/17/[0]", "/Canvas/Coins/17/a"},
        {"Probe#money/[0]", "/Canvas/Coins/17"},
        {"/[0]/[1]", "/Canvas/Coins"},
    };
    for (auto [text, path] : found) {
        Resolved r = Resolve(ParseSelector(text), w.scene());
        ASSERT_NE(r.object, nullptr) << text << ": " << r.error;
        EXPECT_EQ(r.object->Path(), path) << text;
    }
    // Each selector parses but fails on lookup. The list has two entries, for instance, so index 5
    // refers to nothing.
    const std::pair<const char*, const char*> missing[] = {
        {"/Canvas/Nope", "/Canvas has no child Nope"},
        {"@Probe.list", "is a list; add an index"},
        {"@Probe.list[5]", "refers to nothing"},
        {"@Probe.label", "does not refer to objects"},
        {"@Other.x", "no live Other component"},
        {"Probe#cheap", "the tag \"cheap\""},
    };
    for (auto [text, message] : missing) {
        // A lookup that fails is not thrown: the object stays null and the error text says why.
        Resolved r = Resolve(ParseSelector(text), w.scene());
        EXPECT_EQ(r.object, nullptr) << text;
        EXPECT_THAT(r.error, ::testing::HasSubstr(message)) << text;
        EXPECT_THAT(r.error, ::testing::HasSubstr(text)) << "the message names the selector";
    }
}

struct ScriptResult {
    int status;
    std::string out, err;
};

// Each call makes a new runner on the caller's world, so prefs, fields and game time carry over
// from one script to the next within a test.
ScriptResult RunScript(TestWorld& w, const std::string& text) {
    std::ostringstream out, err;
    ScriptRunner runner(w.world(), ParseScript(text, "t.txt"), out, err);
    const int status = runner.Run();
    return {status, out.str(), err.str()};
}

TEST(ScriptRun, ExpectationsHoldOrReportLineExpectedAndSeen) {
    TestWorld w(engine::test::RegisterProbe, 0.1);
    w.Load(kScene);
    w.world().prefs().SetInt("COINS", 300);
    w.world().prefs().SetString("userID", "u-77");
    // The line after quit would fail, since COINS is 300, so a status of 0 also shows that quit
    // ends the script. The children count of 1 leaves out the hidden b, and a pref that was never
    // set compares equal to the empty text.
    ScriptResult ok = RunScript(w, R"(wait 1
expect active /Canvas/Panel false
expect children /Canvas/Coins/17 1
expect pref COINS 300
expect pref userID u-77
expect pref missing ""
call Probe.Add 5
call /Canvas/Coins Probe.Ping
expect log "Ping coins 1.1"
print @Probe.other
quit
expect pref COINS 1
)");
    EXPECT_EQ(ok.status, 0) << ok.err;
    // Probe.Add named only the type, so the call had to find the live component on Coins and turn
    // the word 5 into a number.
    EXPECT_EQ(w.Find("/Canvas/Coins").GetComponent<Probe>()->number, 5);
    EXPECT_THAT(ok.out, ::testing::HasSubstr(R"("path":"/Canvas/Panel","tag":"","active":false)"));

    ScriptResult bad = RunScript(w, R"(expect pref COINS 299
expect active /Canvas/Panel true
expect children /Canvas/Coins/17 2
expect log "never written"
call Probe.Add
call Probe.Nothing
expect active /Canvas/Gone true
expect pref COINS 300
)");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:1: expect pref COINS \"299\": saw \"300\""));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:2: expect active /Canvas/Panel true: /Canvas/Panel is hidden"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:3: expect children /Canvas/Coins/17 2: /Canvas/Coins/17 has 1 shown children"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:4:"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:5: call: Probe.Add needs an argument"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:6: call: Probe has no method named \"Nothing\""));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("t.txt:7: selector /Canvas/Gone"));
    EXPECT_THAT(bad.err, ::testing::Not(::testing::HasSubstr("t.txt:8")));
}

TEST(ScriptRun, WaitAdvancesGameTimeExactly) {
    TestWorld w(engine::test::RegisterProbe, 0.05);
    w.Load(kScene);
    ScriptResult r = RunScript(w, "wait 2.5\nframes 2\n");
    EXPECT_EQ(r.status, 0);
    // At 0.05 s a frame, 2.5 s takes 50 frames and the two extra ones add 0.1 s, which makes 2.6
    // s. Ticks are compared exactly, so a wait that ran one frame too long would show.
    EXPECT_EQ(w.world().time().ticks, SecondsToTicks(2.6));
}

TEST(ScriptRun, InputCommandsFailClearlyWithoutAnInputModule) {
    TestWorld w(engine::test::RegisterProbe);
    w.Load(kScene);
    // The command parses like any other; what is lacking is noticed only when it runs, and it is
    // reported as a failed line and not thrown.
    ScriptResult r = RunScript(w, "click /Canvas/Coins\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::HasSubstr("t.txt:1: click: this game runs without pointer input"));
}

}  // namespace
}  // namespace engine::automation
