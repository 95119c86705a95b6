// The three forms of the share sheet and the address opener: the recorder keeps the arguments,
// the headless form writes its log line, the desktop form starts `xdg-open` from PATH with an
// argument vector. The desktop tests put a fake `xdg-open` first on PATH that writes the
// arguments it received to a file, so they show exactly what a real opener would get.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/desktop/desktop_forms.h"
#include "engine/platform/headless_forms.h"
#include "engine/platform/desktop/process_launcher.h"
#include "engine/platform/recording_forms.h"
#include "tests/harness/temp_folder.h"

namespace engine {
namespace {

using test::TempFolder;
using test::WriteTextFile;

// The lines stay readable through Lines() with stderr off, which is how the tests see what a form
// logged.
Logger QuietLog() {
    Logger::Options o;
    o.toStderr = false;
    return Logger(o);
}

// Keeps the order of logging and drops the other levels, so a test can compare the whole result
// for one level and notice an unexpected line as well as a lost one.
std::vector<std::string> Texts(const Logger& log, LogLevel level) {
    std::vector<std::string> out;
    for (auto& l : log.Lines())
        if (l.level == level) out.push_back(l.text);
    return out;
}

TEST(RecordingForms, KeepEveryCallWithItsArguments) {
    RecordingShareSheet sheet;
    sheet.Share("Look at my Tullo!", "/data/screenshot.png", "", "", "image/png", true, "");
    sheet.Share("text", "", "https://example.com/", "Subject", "text/plain", false, "Send with");
    ASSERT_EQ(sheet.calls.size(), 2u);
    // ShareRequest lists its fields in the order of Share's parameters, so swapped arguments would
    // show up as a difference here.
    EXPECT_EQ(sheet.calls[0], (ShareRequest{"Look at my Tullo!", "/data/screenshot.png", "", "", "image/png", true, ""}));
    EXPECT_EQ(sheet.calls[1], (ShareRequest{"text", "", "https://example.com/", "Subject", "text/plain", false, "Send with"}));

    RecordingUrlOpener opener;
    opener.Open("https://example.com/store");
    opener.Open("not checked here");
    EXPECT_EQ(opener.calls, (std::vector<std::string>{"https://example.com/store", "not checked here"}));
}

TEST(HeadlessForms, WriteOneLogLinePerShareAndOpen) {
    TempFolder dir;
    WriteTextFile(dir / "screenshot.png", "png");
    Logger log = QuietLog();
    HeadlessShareSheet sheet(log);
    HeadlessUrlOpener opener(log);

    sheet.Share("Look at my Tullo!", (dir / "screenshot.png").string(), "", "", "image/png", true, "");
    // This share has both a file and an address. The expected line names the address and leaves
    // the file out.
    sheet.Share("Play it", (dir / "screenshot.png").string(), "https://example.com/app", "", "text/plain", true, "");
    opener.Open("https://example.com/store");

    EXPECT_EQ(Texts(log, LogLevel::Info),
              (std::vector<std::string>{"share " + (dir / "screenshot.png").string() + " image/png Look at my Tullo!",
                                        "share https://example.com/app text/plain Play it", "open https://example.com/store"}));
    EXPECT_TRUE(Texts(log, LogLevel::Error).empty());
}

TEST(HeadlessForms, RefuseWhatTheDesktopWouldRefuse) {
    TempFolder dir;
    Logger log = QuietLog();
    HeadlessShareSheet sheet(log);
    HeadlessUrlOpener opener(log);
    // Both refusals are logged as errors and neither throws, so the second call still runs and the
    // test can count two lines.
    sheet.Share("t", (dir / "missing.png").string(), "", "", "image/png", true, "");
    opener.Open("javascript:alert(1)");
    EXPECT_TRUE(Texts(log, LogLevel::Info).empty());
    const auto errors = Texts(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("missing.png"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("no such file"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("javascript:alert(1)"), std::string::npos) << errors[1];
}

// A folder with a fake `xdg-open` that writes its argument count and arguments (NUL-separated)
// to argv.txt beside itself, and exits with the given status; the folder goes first on PATH.
class FakeOpener {
public:
    // Create this before the opener is started, since the program is looked up on the PATH set
    // here. The exit status is written into the script as a fixed number.
    explicit FakeOpener(int exitStatus = 0) {
        const auto script = dir_ / "xdg-open";
        // The script writes to argv.txt.part and renames it at the end, so argv.txt is never seen
        // half written. The first line is the argument count and a NUL ends each argument, because
        // an argument may itself hold spaces or line breaks. For the arguments "a b" and "c" the
        // file holds 2, a line break, then a b NUL c NUL.
        WriteTextFile(script,
                      "#!/bin/sh\n"
                      "out=\"$(dirname \"$0\")/argv.txt\"\n"
                      "printf '%s\\n' \"$#\" > \"$out.part\"\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n"
                      "mv \"$out.part\" \"$out\"\n"
                      "exit " + std::to_string(exitStatus) + "\n");
        // Without the execute bit the search along PATH could not start the script.
        chmod(script.c_str(), 0755);
        const char* old = std::getenv("PATH");
        // Copied at once, because the pointer from getenv may no longer be valid after the setenv
        // below.
        oldPath_ = old ? old : "";
        // The old PATH stays behind the new folder, since the script needs dirname and mv from it.
        setenv("PATH", (dir_.Path().string() + ":" + oldPath_).c_str(), 1);
    }
    // The destructor's body runs before the members are destroyed, so PATH stops naming the folder
    // while dir_ still exists.
    ~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }
    // A copy would put PATH back a second time, perhaps in the middle of another test.
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The arguments the fake received, after the launcher has reaped it.
    std::vector<std::string> Arguments() const {
        std::ifstream in(dir_ / "argv.txt", std::ios::binary);
        std::string count;
        std::getline(in, count);
        std::vector<std::string> args;
        // Each argument ends in a NUL, so the last one does not leave an extra empty string behind
        // it.
        for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
        // Without an argv.txt the count is an empty string, which differs from "0", so an opener
        // that never ran is not mistaken for one that got no arguments.
        EXPECT_EQ(count, std::to_string(args.size()));
        return args;
    }
    const TempFolder& dir() const { return dir_; }

private:
    TempFolder dir_;
    std::string oldPath_;
};

// Polls like the frame loop does until every child is reaped (a few milliseconds; bounded).
void PollUntilReaped(ProcessLauncher& launcher) {
    // At most 1000 rounds of 5 ms, which is the 5 s named in the message; the loop ends early once
    // nothing is running.
    for (int i = 0; i < 1000 && launcher.running() > 0; ++i) {
        launcher.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal failure leaves only this helper, and the calling test goes on with its own checks.
    ASSERT_EQ(launcher.running(), 0u) << "the opener did not end within 5 s";
}

TEST(DesktopForms, ShareOpensTheFileAsOneArgumentWithoutAShell) {
    FakeOpener fake;
    TempFolder data;
    // Spaces, ';', '$' and quotes would split or run commands if a shell saw this name.
    const auto file = data / "my shot; touch pwned $(id) 'q'.png";
    WriteTextFile(file, "png");
    Logger log = QuietLog();
    // The launcher is given the log, and the sheet is given both. Locals are destroyed in reverse
    // order, so the sheet goes first and the log last.
    ProcessLauncher launcher(log);
    DesktopShareSheet sheet(launcher, log);

    sheet.Share("Look at my Tullo!", file.string(), "", "", "image/png", true, "");
    // Nothing has polled yet, so the child still counts as running even if the script has already
    // ended.
    EXPECT_EQ(launcher.running(), 1u);
    PollUntilReaped(launcher);

    EXPECT_EQ(fake.Arguments(), (std::vector<std::string>{file.string()}));
    // Had a shell split the name at the semicolon, touch would have left this file in the current
    // folder, which a child inherits.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    EXPECT_TRUE(Texts(log, LogLevel::Error).empty());
}

TEST(DesktopForms, OpenHandsOnTheAddressAndRefusesOtherSchemes) {
    FakeOpener fake;
    Logger log = QuietLog();
    ProcessLauncher launcher(log);
    DesktopUrlOpener opener(launcher, log);

    opener.Open("file:///etc/passwd");
    EXPECT_EQ(launcher.running(), 0u) << "refused before anything is started";
    opener.Open("https://example.com/app?id=1&ref=game;x");
    PollUntilReaped(launcher);

    EXPECT_EQ(fake.Arguments(), (std::vector<std::string>{"https://example.com/app?id=1&ref=game;x"}));
    const auto errors = Texts(log, LogLevel::Error);
    // One error for two calls: the refused address is logged and the accepted one adds nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("file:///etc/passwd"), std::string::npos) << errors[0];
}

TEST(DesktopForms, AFailingOpenerIsReapedAndLogged) {
    // The script still records its arguments and then ends with status 3, so the opener starts
    // well and fails only at its end.
    FakeOpener fake(3);
    Logger log = QuietLog();
    ProcessLauncher launcher(log);
    DesktopUrlOpener opener(launcher, log);
    opener.Open("https://example.com/");
    // The exit status is known only once the child is reaped, so the log is read after polling.
    PollUntilReaped(launcher);
    const auto errors = Texts(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("xdg-open https://example.com/"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("exit status 3"), std::string::npos) << errors[0];
}

TEST(DesktopForms, AMissingOpenerProgramIsReportedByName) {
    Logger log = QuietLog();
    ProcessLauncher launcher(log);
    // The third argument replaces xdg-open as the program's name, so this test needs no fake on
    // PATH.
    DesktopUrlOpener opener(launcher, log, "tullo-test-no-such-opener");
    opener.Open("https://example.com/");
    // A failed start leaves no child to wait for, and the error has to be in the log without any
    // Poll.
    EXPECT_EQ(launcher.running(), 0u);
    const auto errors = Texts(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot start tullo-test-no-such-opener"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace engine
