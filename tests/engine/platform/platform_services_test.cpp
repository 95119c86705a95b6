/*
 * Checks which share sheet and address opener a world gets from the headless flag of
 * SetUpPlatformServices. Both are looked up by their interface and then cast to the expected form,
 * and the process launcher is there only in a desktop run.
 */
#include "engine/platform/platform_services.h"

#include <gtest/gtest.h>

#include "engine/platform/desktop/desktop_forms.h"
#include "engine/platform/headless_forms.h"
#include "engine/platform/desktop/process_launcher.h"
#include "tests/harness/test_world.h"

namespace engine {
namespace {

TEST(PlatformServices, HeadlessRunsGetTheLoggingForms) {
    test::TestWorld tw([](TypeRegistry&) {});
    SetUpPlatformServices(tw.world(), true);
    EXPECT_NE(dynamic_cast<HeadlessShareSheet*>(&tw.world().Get<ShareSheet>()), nullptr);
    EXPECT_NE(dynamic_cast<HeadlessUrlOpener*>(&tw.world().Get<UrlOpener>()), nullptr);
    // Find gives null for a module the world does not have, so it can ask about an absent one.
    EXPECT_EQ(tw.world().Find<ProcessLauncher>(), nullptr);
    tw.world().Get<UrlOpener>().Open("https://example.com/");
    // The whole log is compared, so the set-up itself must not have logged a line.
    EXPECT_EQ(tw.LogTexts(), std::vector<std::string>{"open https://example.com/"});
}

TEST(PlatformServices, DesktopRunsGetTheXdgOpenForms) {
    test::TestWorld tw([](TypeRegistry&) {});
    SetUpPlatformServices(tw.world(), false);
    EXPECT_NE(dynamic_cast<DesktopShareSheet*>(&tw.world().Get<ShareSheet>()), nullptr);
    EXPECT_NE(dynamic_cast<DesktopUrlOpener*>(&tw.world().Get<UrlOpener>()), nullptr);
    EXPECT_NE(tw.world().Find<ProcessLauncher>(), nullptr);
}

}  // namespace
}  // namespace engine
