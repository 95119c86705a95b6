// What every reader of the store relies on: absent keys, one value per key whatever its type,
// DeleteAll, and odd keys and values. Each case runs on the in-memory store and on a file store
// that is saved and reopened, so the checks also cover what comes back from disk.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/store/prefs.h"
#include "tests/engine/store/store_test_support.h"

namespace engine::test {
namespace {

// The bool parameter picks the backing: OpenStore gives a file store in the temporary folder for
// true and an in-memory one for false. Tests write through the one store pointer, and several run
// the same checks before and after SaveAndReload, so values still waiting for a commit must read
// like saved ones. Stores of both kinds report to the same log, and a single logged line fails the
// test at TearDown.
class PrefsSemantics : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { store = OpenStore(); }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    void TearDown() override { EXPECT_TRUE(log.lines.empty()) << log.lines.front(); }

    bool OnFile() const { return GetParam(); }
    std::unique_ptr<Prefs> OpenStore() {
        return OnFile() ? Prefs::Open(folder.Path() / "prefs.sqlite3", log.Sink())
                        : Prefs::InMemory(log.Sink());
    }
    // Saves, and for a file store reopens, so later checks read what was stored.
    void SaveAndReload() {
        ASSERT_TRUE(store->Commit());
        if (OnFile()) {
            // The old store is destroyed before the path is opened again; plain assignment would
            // open the second store while the first was still alive. The in-memory store is kept
            // as it is, since a new one would not hold what was written.
            store.reset();
            store = OpenStore();
        }
    }

    // Members are destroyed in reverse order, so the store goes first, while the folder holding
    // its file and the log its sink points to still exist. Keep the store declared last.
    TempFolder folder;
    LogLines log;
    std::unique_ptr<Prefs> store;
};

TEST_P(PrefsSemantics, AbsentKeysReadAsZeroAndEmptyAndPresenceTellsThemApart) {
    EXPECT_EQ(store->GetInt("COINS"), 0);
    EXPECT_EQ(store->GetString("userID"), "");
    EXPECT_FALSE(store->HasKey("COINS"));

    // Values equal to the absent defaults are still present.
    store->SetInt("firstCoin", 0);
    store->SetString("firsttime", "");
    EXPECT_TRUE(store->HasKey("firstCoin"));
    SaveAndReload();
    EXPECT_TRUE(store->HasKey("firstCoin"));
    EXPECT_TRUE(store->HasKey("firsttime"));
    EXPECT_EQ(store->GetInt("firstCoin"), 0);
    EXPECT_EQ(store->GetString("firsttime"), "");
    EXPECT_FALSE(store->HasKey("COINS"));
    EXPECT_FALSE(store->HasKey("firstcoin")) << "keys are case-sensitive";
}

TEST_P(PrefsSemantics, KeysAndValuesOfAnyTextRoundTrip) {
    // The last two keys belong together: the first has 10 characters with a zero byte after "nul",
    // the second is just "nul". By their positions they get INT_MAX and INT_MIN, so a key cut at
    // the zero byte would make them collide and one check would fail.
    const std::vector<std::string> keys = {
        "COINS",
        "it's",
        "say \"hi\"",
        "Robert'); DROP TABLE prefs;--",
        "ключ",
        "鍵🙂",
        "",
        " spaced ",
        "%s%n",
        std::string("nul\0inside", 10),
        std::string("nul"),
    };
    // There must be no more texts than keys, because text i is stored under "text " plus key i.
    // That prefix keeps the strings from replacing the integers written under the bare keys.
    const std::vector<std::string> texts = {
        "", "5", "it's \"quoted\"", "Grüße 🙂 мир", std::string("a\0b", 3), std::string(100'000, 'x'),
    };
    const std::vector<int> numbers = {INT_MIN, -1, 0, 300, INT_MAX};

    for (std::size_t i = 0; i < keys.size(); ++i) store->SetInt(keys[i], numbers[i % numbers.size()]);
    for (std::size_t i = 0; i < texts.size(); ++i) store->SetString("text " + keys[i], texts[i]);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "before saving" : "after saving");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(store->GetInt(keys[i]), numbers[i % numbers.size()]) << "key '" << keys[i] << "'";
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(store->GetString("text " + keys[i]), texts[i]) << "key 'text " << keys[i] << "'";
        }
        if (pass == 0) SaveAndReload();
    }
}

TEST_P(PrefsSemantics, AKeyHoldsOneValueAndAWriteOfTheOtherTypeReplacesIt) {
    struct Case {
        const char* key;
        std::function<void(Prefs&)> write;
        int wantInt;
        std::string wantString;
    };
    // Each case writes only its own key, so all can share one store and one commit. Reading with
    // the other type gives that type's default, without conversion: the string "5" reads as the
    // integer 0.
    const std::vector<Case> cases = {
        {"int", [](Prefs& p) { p.SetInt("int", 5); }, 5, ""},
        {"string 5", [](Prefs& p) { p.SetString("string 5", "5"); }, 0, "5"},
        {"int then string",
         [](Prefs& p) {
             p.SetInt("int then string", 7);
             p.SetString("int then string", "x");
         },
         0, "x"},
        {"string then int",
         [](Prefs& p) {
             p.SetString("string then int", "x");
             p.SetInt("string then int", 7);
         },
         7, ""},
        {"rewritten",
         [](Prefs& p) {
             p.SetInt("rewritten", 1);
             p.SetInt("rewritten", 2);
             p.SetInt("rewritten", 3);
         },
         3, ""},
    };
    for (const Case& c : cases) c.write(*store);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (pass == 0 ? ", before saving" : ", after saving"));
            EXPECT_TRUE(store->HasKey(c.key));
            EXPECT_EQ(store->GetInt(c.key), c.wantInt);
            EXPECT_EQ(store->GetString(c.key), c.wantString);
        }
        if (pass == 0) SaveAndReload();
    }

    // The type also changes over a value saved by an earlier commit.
    store->SetString("int", "now text");
    SaveAndReload();
    EXPECT_EQ(store->GetInt("int"), 0);
    EXPECT_EQ(store->GetString("int"), "now text");
}

TEST_P(PrefsSemantics, DeleteAllWipesEverythingAndLaterWritesOfTheFrameSurvive) {
    store->SetInt("COINS", 250);
    store->SetString("userID", "u-77");
    store->SetInt("CAP2", 1);
    SaveAndReload();

    store->SetInt("SHIRT1", 1);  // written earlier in the same frame: wiped too
    // The wipe and the two writes after it reach the store in one commit, so their order has to be
    // kept. COINS shows this: 250 is already saved, and 300 must remain; applying the wipe last
    // would lose it.
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("COINS"));
    EXPECT_FALSE(store->HasKey("SHIRT1"));
    EXPECT_EQ(store->GetString("userID"), "");
    store->SetInt("firstCoin", 1);
    store->SetInt("COINS", 300);
    SaveAndReload();

    EXPECT_EQ(store->GetInt("COINS"), 300);
    EXPECT_EQ(store->GetInt("firstCoin"), 1);
    for (const char* gone : {"userID", "CAP2", "SHIRT1"}) EXPECT_FALSE(store->HasKey(gone)) << gone;

    // No write follows this time, so the wipe alone must count as a change that the commit saves.
    store->DeleteAll();
    SaveAndReload();
    for (const char* gone : {"COINS", "firstCoin"}) EXPECT_FALSE(store->HasKey(gone)) << gone;
}

INSTANTIATE_TEST_SUITE_P(Stores, PrefsSemantics, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The returned text ends the test's name, so a failure shows which
                             // kind of store it came from.
                             return info.param ? "File" : "InMemory";
                         });

}  // namespace
}  // namespace engine::test
