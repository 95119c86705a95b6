// Where the game's settings come from: its settings files, layered, then the command line;
// and the --window value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "engine/runtime/config_file.h"
#include "engine/runtime/scene_settings.h"
#include "engine/runtime/window_size.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stands in for the process environment, so the tests don't depend on the machine's own variables.
// The lambda holds its own copy of the map and can outlive the argument. A name missing from the
// map gives nullopt, which stays distinct from a variable set to "".
EnvironmentLookup Env(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// The order of the list is the layering: read in this order, the user's file overrides the
// system's. With neither variable set there is no user folder to build a path from, so the system
// file stands alone.
TEST(ConfigFiles, TheSystemFileIsReadFirstAndTheUsersSecond) {
    EXPECT_THAT(ConfigFiles("tullo", Env({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/p"}})),
                ElementsAre("/etc/tullo/tullo.conf", "/x/cfg/tullo/tullo.conf"));
    EXPECT_THAT(ConfigFiles("tullo", Env({{"HOME", "/home/p"}})),
                ElementsAre("/etc/tullo/tullo.conf", "/home/p/.config/tullo/tullo.conf"));
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules, so the default applies.
    EXPECT_THAT(ConfigFiles("tullo", Env({{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/p"}})),
                ElementsAre("/etc/tullo/tullo.conf", "/home/p/.config/tullo/tullo.conf"));
    EXPECT_THAT(ConfigFiles("tullo", Env({})), ElementsAre("/etc/tullo/tullo.conf"));
}

// Gives each test its own folder. values_ and warnings_ build up over successive Read calls, so
// the order in which a test reads its files decides which value wins.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        dir_ = fs::path(::testing::TempDir()) /
               ("tullo-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown may have left files under
        // this very name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    void Read(const fs::path& file) {
        ReadConfigFile(file, {"base-url", "website-url"}, values_, [this](const std::string& w) { warnings_.push_back(w); });
    }
    fs::path dir_;
    ConfigValues values_;
    std::vector<std::string> warnings_;
};

// Spaces, tabs and the \r of a Windows line ending are trimmed from around keys and values, and a
// # may follow leading blanks.
TEST_F(SettingsFiles, KeysValuesCommentsAndTheLaterFileWinning) {
    const fs::path system = Write("system.conf",
                                  "# the system's\n\n  base-url = http://sys.example/tullo/api/  \n"
                                  "website-url=https://sys.example/a=b\n");
    const fs::path user = Write("user.conf", "\t# the user's\nbase-url = http://me.example/tullo/api/\r\n");
    Read(system);
    Read(user);
    Read(dir_ / "absent.conf");  // no file, no complaint
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(warnings_.empty()) << warnings_.front();
    EXPECT_EQ(values_["base-url"].value, "http://me.example/tullo/api/");
    EXPECT_EQ(values_["base-url"].origin, user.string() + ":2");
    EXPECT_EQ(values_["website-url"].value, "https://sys.example/a=b");  // only the first = splits
}

TEST_F(SettingsFiles, AMistakeIsToldWithItsLineAndSkipped) {
    Read(Write("bad.conf", "base-url http://x/\nbackend = http://x/\nwebsite-url = https://ok.example/\n"));
    ASSERT_EQ(warnings_.size(), 2u);
    EXPECT_THAT(warnings_[0], HasSubstr("bad.conf:1: \"base-url http://x/\" is not a setting: write key = value"));
    EXPECT_THAT(warnings_[1], HasSubstr("bad.conf:2: unknown key \"backend\" (the keys are base-url, website-url)"));
    // count() looks without inserting; values_["base-url"] would create the key being tested for.
    EXPECT_EQ(values_.count("base-url"), 0u);
    EXPECT_EQ(values_["website-url"].value, "https://ok.example/");
}

TEST_F(SettingsFiles, AFolderInPlaceOfTheFileIsToldAndIgnored) {
    fs::create_directories(dir_ / "folder.conf");
    Read(dir_ / "folder.conf");
    EXPECT_TRUE(values_.empty());
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_THAT(warnings_[0], HasSubstr("folder.conf: cannot be read (it is a folder); its settings are ignored"));
}

// A normaliser whose effect shows in the result ("a" becomes "A") and which refuses one value by
// throwing, the way a setting rejects bad input.
std::string Upper(const std::string& text) {
    if (text == "bad") throw std::invalid_argument("expected anything but bad");
    std::string out = text;
    // toupper is undefined for negative values, which a plain char can hold; hence the cast to
    // unsigned char first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The first entry has a normaliser; the second has an empty one, so its value passes through
// unchanged. The fifth column is the field name that the overrides carry.
const std::vector<SceneSetting> kSettings = {
    {"base-url", "URL", "", "APIManager", "Baseurl", Upper},
    {"website-url", "URL", "", "Tullo", "websiteUrl", {}},
};

// In "flag wins" the file says a and the flag b: b is chosen, then normalised to "B". An empty
// string counts as not set, so an empty flag falls back to the file's value and an empty file
// value yields no override at all.
TEST(SceneSettings, TheCommandLineWinsOverTheFilesAndEachValueIsNormalised) {
    struct Case {
        const char* what;
        ConfigValues files;
        std::map<std::string, std::string> flags;
        std::vector<std::pair<std::string, Json>> expected;  // field → value
    };
    const Case cases[] = {
        {"nothing set", {}, {}, {}},
        {"file only", {{"base-url", {"a", "f:1"}}}, {}, {{"Baseurl", "A"}}},
        {"flag wins", {{"base-url", {"a", "f:1"}}}, {{"base-url", "b"}}, {{"Baseurl", "B"}}},
        {"an empty flag is none", {{"base-url", {"a", "f:1"}}}, {{"base-url", ""}}, {{"Baseurl", "A"}}},
        {"an empty file value is none", {{"base-url", {"", "f:1"}}}, {}, {}},
        {"no normaliser", {{"website-url", {"w x", "f:2"}}}, {}, {{"websiteUrl", "w x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> warnings;
        const std::vector<FieldOverride> overrides =
            SettingOverrides(kSettings, c.files, c.flags, [&](const std::string& w) { warnings.push_back(w); });
        EXPECT_TRUE(warnings.empty());
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(overrides.size(), c.expected.size());
        for (std::size_t i = 0; i < overrides.size(); ++i) {
            EXPECT_EQ(overrides[i].field, c.expected[i].first);
            EXPECT_EQ(overrides[i].value, c.expected[i].second);
        }
    }
}

// One bad value, two outcomes: from a file it costs a warning and that setting, from the command
// line it throws.
TEST(SceneSettings, ABadFileValueIsSkippedWithAWarningAndABadFlagStopsTheStart) {
    std::vector<std::string> warnings;
    const auto warn = [&](const std::string& w) { warnings.push_back(w); };
    EXPECT_TRUE(SettingOverrides(kSettings, {{"base-url", {"bad", "/etc/tullo/tullo.conf:3"}}}, {}, warn).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "/etc/tullo/tullo.conf:3: base-url = bad: expected anything but bad; line ignored");
    // Caught by hand because the message matters as well as the type: it must name the flag and
    // the value, then give the normaliser's own reason.
    try {
        SettingOverrides(kSettings, {}, {{"base-url", "bad"}}, warn);
        FAIL() << "a bad --base-url was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "--base-url bad: expected anything but bad");
    }
    EXPECT_THAT(SettingNames(kSettings), ElementsAre("base-url", "website-url"));
}

// The whole text must match, so a leading blank, a sign or a second x is refused, as is a capital
// X. A leading zero fails too: "0540x960" is rejected although 0540 has four digits.
TEST(WindowSize, WidthByHeightWithTwoToFiveDigitsEach) {
    const std::pair<const char*, std::optional<std::pair<int, int>>> cases[] = {
        {"540x960", std::pair{540, 960}}, {"10x99999", std::pair{10, 99999}}, {"1080x1920", std::pair{1080, 1920}},
        {"big", std::nullopt},          {"540", std::nullopt},           {"540x", std::nullopt},
        {"x960", std::nullopt},         {"5x960", std::nullopt},         {"540x960x2", std::nullopt},
        {"0540x960", std::nullopt},     {"540X960", std::nullopt},       {"540x123456", std::nullopt},
        {" 540x960", std::nullopt},     {"-54x960", std::nullopt},       {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const std::optional<WindowSize> size = ParseWindowSize(text);
        // Once both are known to agree, a parsed size guarantees that expected holds a pair to
        // compare with.
        ASSERT_EQ(size.has_value(), expected.has_value());
        if (size) {
            EXPECT_EQ(size->width, expected->first);
            EXPECT_EQ(size->height, expected->second);
        }
    }
}

}  // namespace
}  // namespace engine
