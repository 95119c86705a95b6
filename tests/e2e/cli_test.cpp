// The tullo program as a user or a QA script runs it: command line, scene, script, exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/store/prefs.h"
#include "tests/harness/run_process.h"
#include "tests/harness/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::test::ProcessResult;
using engine::test::RunProcess;
using ::testing::HasSubstr;
using ::testing::Not;

// Google Test builds a new fixture for each test, so each one gets its own temporary folder and
// starts without files or a store from another.
class TulloCli : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "data");
    }

    std::string Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the program is started. It creates no folders: a name with a subfolder needs
        // that folder made first.
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    ProcessResult Tullo(std::vector<std::string> args) {
        args.insert(args.begin(), TULLO_EXE);
        return RunProcess(args);
    }
    // Leaves out the program itself, which Tullo() puts in front. The data folder is the same for
    // repeated calls within one test, so a later run sees the store an earlier one left.
    std::vector<std::string> Headless(const std::string& scene, const std::string& script) {
        return {"--headless", "--scene", scene, "--data-dir", (dir_ / "data").string(), "--script", script};
    }
    const engine::test::TempFolder temp_;
    // Has to stay below `temp_`: members are initialised in the order they are declared, and this
    // one reads the folder's path.
    const fs::path dir_ = temp_.Path();
};

const char* kScene = R"({ "name": "game", "objects": [ { "name": "Main", "children": [ { "name": "Hidden", "active": false } ] } ] })";

TEST_F(TulloCli, ScriptExitStatusSaysWhetherEveryExpectationHeld) {
    const std::string scene = Write("game.json", kScene);
    // Main has one child in the scene, but it is inactive. Expecting 0 children pins down that the
    // script's count leaves hidden ones out.
    ProcessResult ok = Tullo(Headless(scene, Write("ok.txt", "wait 0.5\nexpect active /Main/Hidden false\nexpect children /Main 0\nquit\n")));
    EXPECT_EQ(ok.status, 0) << ok.err;

    ProcessResult failed = Tullo(Headless(scene, Write("bad.txt", "frames 2\nexpect active /Main/Hidden true\n")));
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.err, HasSubstr("bad.txt:2: expect active /Main/Hidden true: /Main/Hidden is hidden"));
    // Both runs use this data folder, so the check shows that the store file was made, not which
    // run made it.
    EXPECT_TRUE(fs::exists(dir_ / "data" / "prefs.sqlite3"));
}

TEST_F(TulloCli, BadCommandLineScriptOrSceneExitTwoWithOneLine) {
    const std::string scene = Write("game.json", kScene);
    const std::string script = Write("s.txt", "frames 1\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    // Where a case passes a scene and a script besides its fault, those are good unless they are
    // the fault, so the status 2 cannot come from something merely left out. The numbers in the
    // expected messages count from 1: the stray bracket and `fly away` both stand on the second
    // line of their files.
    const Case cases[] = {
        {"unknown option", {"--bogus"}, "bogus"},
        {"bad window", {"--headless", "--window", "big", "--scene", scene, "--script", script}, "--window big"},
        {"zero step", {"--fixed-dt", "0"}, "--fixed-dt: expected a positive number of seconds"},
        {"text step", {"--fixed-dt", "abc"}, "expected a positive number of seconds, for instance 0.016, not \"abc\""},
        {"bad backend", {"--headless", "--scene", scene, "--base-url", "ftp://x", "--script", script},
         "--base-url ftp://x: expected a web address"},
        {"bad set", {"--headless", "--scene", scene, "--set", "nonsense", "--script", script}, "Type.field=VALUE"},
        {"bad script", Headless(scene, Write("broken.txt", "frames 1\nfly away\n")), "broken.txt:2: unknown command \"fly\""},
        {"missing script", Headless(scene, (dir_ / "none.txt").string()), "cannot open the script file"},
        {"missing scene", Headless((dir_ / "none.json").string(), script), "cannot open the scene file"},
        {"scene syntax", Headless(Write("syntax.json", "{ \"name\": \"game\",\n \"objects\": [ ] ] }"), script), "syntax.json:2: JSON syntax error"},
        {"unknown type", Headless(Write("type.json", R"({"name":"game","objects":[{"name":"A","components":[{"type":"Nope"}]}]})"), script),
         "type.json: /A: unknown component type \"Nope\""},
    };
    for (const auto& c : cases) {
        ProcessResult r = Tullo(c.args);
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        // Searches both output streams joined together, so a case passes whichever of them carries
        // the message.
        EXPECT_THAT(r.err + r.out, HasSubstr(c.message)) << c.what;
    }
}

const char* kBackendScene = R"({ "name": "game", "objects": [
    { "name": "Api", "components": [ { "type": "APIManager" } ] },
    { "name": "Net", "components": [ { "type": "InternetCheck" } ] } ] })";

// tullo.conf in $XDG_CONFIG_HOME/tullo: its settings reach the scene, a flag wins over them, a
// missing final slash of the backend's address is added, and a wrong line is told but does not
// stop the game.
TEST_F(TulloCli, SettingsComeFromTheUsersConfigFileAndFlagsWin) {
    const std::string scene = Write("game.json", kBackendScene);
    // Has to come before the Write below, which cannot create the folders on the way to the file.
    fs::create_directories(dir_ / "config" / "tullo");
    Write("config/tullo/tullo.conf",
          "# the backend of this machine\n"
          "base-url = http://127.0.0.1:9/from-file/tullo/api\n"
          "probe-url = http://127.0.0.1:9/from-file/healthz\n"
          "backend = http://127.0.0.1:9/typo\n");
    const std::string script = Write("s.txt", "print /Api\nprint /Net\nquit\n");
    // Goes through env so that the variable is set for the child alone, and calls RunProcess
    // directly because Tullo() would put the program before env. The probe address is given both
    // here and in the file, with different endings, so the output shows which one won.
    ProcessResult r = RunProcess({"/usr/bin/env", "XDG_CONFIG_HOME=" + (dir_ / "config").string(), TULLO_EXE,
                                  "--headless", "--scene", scene, "--data-dir", (dir_ / "data").string(),
                                  "--probe-url", "http://127.0.0.1:9/from-flag", "--script", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(R"("Baseurl":"http://127.0.0.1:9/from-file/tullo/api/")"));
    EXPECT_THAT(r.out, HasSubstr(R"("probeUrl":"http://127.0.0.1:9/from-flag")"));
    EXPECT_THAT(r.err, HasSubstr("tullo.conf:4: unknown key \"backend\" (the keys are base-url, probe-url, "
                                 "store-page-url, website-url); line ignored"));
}

// The art the game rasterises is kept in $XDG_CACHE_HOME/tullo/art for the next start, unless
// --no-art-cache says not to.
TEST_F(TulloCli, ArtIsKeptInTheCacheFolderUnlessTurnedOff) {
    const std::string script = Write("s.txt", "frames 2\nquit\n");
    // Gives each run a cache and a data folder named after it, so the two runs share nothing. No
    // scene is passed, which leaves the choice of scene to the program.
    auto start = [&](const std::string& name, bool keep) {
        std::vector<std::string> args = {"/usr/bin/env", "XDG_CACHE_HOME=" + (dir_ / name).string(), TULLO_EXE, "--headless",
                                          "--data-dir", (dir_ / (name + "-data")).string(), "--base-url",
                                          "http://127.0.0.1:9/tullo/api/", "--probe-url", "http://127.0.0.1:9/", "--script", script};
        if (!keep) args.push_back("--no-art-cache");
        return RunProcess(args);
    };
    const ProcessResult kept = start("cache", true);
    ASSERT_EQ(kept.status, 0) << kept.err;
    const fs::path art = dir_ / "cache" / "tullo" / "art";
    // Stops the test here if the folder is missing, because the directory iterator below would
    // throw on it.
    ASSERT_TRUE(fs::is_directory(art));
    EXPECT_GE(std::distance(fs::directory_iterator(art), fs::directory_iterator()), 5) << "the first frame's pictures";

    const ProcessResult off = start("off", false);
    ASSERT_EQ(off.status, 0) << off.err;
    // Looks for the parent folder rather than `art`, so even an empty cache folder left behind
    // would fail.
    EXPECT_FALSE(fs::exists(dir_ / "off" / "tullo"));
}

// SDL's ALSA driver finds no device on a machine without sound; ALSA's own error lines must
// not reach the terminal before the game's one line about it.
TEST_F(TulloCli, AWindowedRunWithoutASoundDevicePrintsNoAlsaLines) {
    // There is no --headless in this run, since the sound setup under test belongs to a windowed
    // start; the offscreen video driver stands in for a display. The exit status must still be 0,
    // so a missing sound device may not end the game.
    const std::string scene = Write("game.json", kScene);
    // env replaces the test's own SDL_AUDIODRIVER=dummy. The libraries SDL opens for a window and
    // for ALSA keep a few allocations until exit, which LeakSanitizer would report as the game's.
    ProcessResult r = RunProcess({"/usr/bin/env", "SDL_AUDIODRIVER=alsa", "SDL_VIDEODRIVER=offscreen",
                                  "ASAN_OPTIONS=detect_leaks=0", TULLO_EXE, "--scene",
                                  scene, "--data-dir", (dir_ / "data").string(), "--script", Write("s.txt", "frames 2\nquit\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("ALSA lib"))) << r.err;
}

TEST_F(TulloCli, ABadSceneWritesNothingToTheStore) {
    const std::string script = Write("s.txt", "frames 1\n");
    Write("reset.json", R"({"name":"game","objects":[{"name":"A","components":[{"type":"ResetAll"}]}]})");
    {
        // The inner scope destroys this store object before the program opens the same file. The
        // commit is asserted because the later check for 120 means nothing unless the value
        // reached the disk.
        auto prefs = engine::Prefs::Open(dir_ / "data" / "prefs.sqlite3", {});
        prefs->SetInt("COINS", 120);
        ASSERT_TRUE(prefs->Commit());
    }
    // The component is a real one that would wipe the store, and only its field `x` is unknown. If
    // the scene were run before it had been checked in full, the coins would be lost.
    ProcessResult r = Tullo(Headless(Write("bad.json", R"({"name":"game","objects":[{"name":"A","components":[{"type":"ResetAll","fields":{"x":1}}]}]})"), script));
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("bad.json: /A: ResetAll.x: unknown field"));
    EXPECT_EQ(engine::Prefs::Open(dir_ / "data" / "prefs.sqlite3", {})->GetInt("COINS"), 120);

    // The same scene without the fault: ResetAll wipes the store on its first frame.
    r = Tullo(Headless((dir_ / "reset.json").string(), script));
    EXPECT_EQ(r.status, 0) << r.err;
    // Proves that the component does wipe the store when it runs. Without this, the coins
    // surviving the bad scene could just mean that it never erases anything.
    EXPECT_FALSE(engine::Prefs::Open(dir_ / "data" / "prefs.sqlite3", {})->HasKey("COINS"));
}

TEST_F(TulloCli, AStopSignalEndsARunningGameCleanly) {
    const std::string scene = Write("game.json", kScene);
    for (int sig : {SIGTERM, SIGINT}) {
        // Each signal gets its own data folder. The wait below takes the store file as the sign
        // that the game is up, and a file left by the first round would end that wait at once.
        const std::string data = (dir_ / ("data" + std::to_string(sig))).string();
        // Forks by hand because the test needs the process id while the game is still running. No
        // script is passed, so no `quit` ends the game before the signal does.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(TULLO_EXE, TULLO_EXE, "--headless", "--scene", scene.c_str(), "--data-dir", data.c_str(), nullptr);
            // Reached only if execl fails. _exit leaves without running the test program's own
            // exit handlers in the child, and 127 then fails the check for status 0.
            _exit(127);
        }
        // Once the store file exists the game is in its main loop (or about to be).
        for (int i = 0; i < 500 && !fs::exists(fs::path(data) / "prefs.sqlite3"); ++i) usleep(10000);
        // The wait above gives up after 500 steps of 10 ms, about 5 s, and goes on regardless.
        // This extra 0.3 s lets the game get from opening its store to its main loop.
        usleep(300000);
        kill(pid, sig);
        int status = 0;
        int waited = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls for at
        // most 1000 steps of 10 ms, about 10 s, instead of hanging the test on a game that ignores
        // the signal.
        while (waitpid(pid, &status, WNOHANG) == 0 && waited < 1000) {
            usleep(10000);
            ++waited;
        }
        if (waited >= 1000) {
            // SIGKILL cannot be caught, so the blocking wait after it returns and collects the
            // child before FAIL leaves the test.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "signal " << sig << " did not stop the game within 10 s";
        }
        // A process ended by the signal's default action does not count as exited, so this holds
        // only if the game handles the signal and returns by itself.
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the game instead of stopping it";
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
}

TEST_F(TulloCli, VersionAndHelp) {
    ProcessResult v = Tullo({"--version"});
    EXPECT_EQ(v.status, 0);
    // Checks just the name and the space after it, so a new version number does not break the
    // test.
    EXPECT_THAT(v.out, HasSubstr("tullo "));
    ProcessResult h = Tullo({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_THAT(h.out, HasSubstr("--script"));
    EXPECT_THAT(h.out, HasSubstr("--data-dir"));
}

}  // namespace
