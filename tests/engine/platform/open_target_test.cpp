/*
 * Checks which texts may be handed to the system's opener and in what form. A check returns a
 * value with ok, the argument to pass on and an error text, so a refusal throws nothing. Addresses
 * come back unchanged, while a file comes back as a cleaned absolute path.
 */
#include "engine/platform/open_target.h"

#include <gtest/gtest.h>

#include "tests/harness/temp_folder.h"

namespace engine {
namespace {

TEST(OpenTarget, WebAndMailAddressesPassAsGiven) {
    for (const char* url : {"https://example.com/app?id=1&ref=game", "HTTP://example.com", "http://localhost:8080/",
                            "mailto:someone@example.com?subject=Hi"}) {
        const OpenTarget t = CheckOpenTarget(url);
        EXPECT_TRUE(t.ok) << url << ": " << t.error;
        // The text is not normalised: HTTP in capitals is accepted as a scheme and stays in
        // capitals.
        EXPECT_EQ(t.argument, url);
    }
}

TEST(OpenTarget, EverythingElseIsRefusedWithAReason) {
    test::TempFolder dir;
    // Each reason is a part of the expected message, so the full wording may say more. The host
    // cases differ in shape: nothing after the slashes, a third slash at once, and no slashes at
    // all.
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {"", "empty"},
        {"javascript:alert(1)", "only http, https and mailto"},
        {"file:///etc/passwd", "only http, https and mailto"},
        {"ftp://example.com/x", "only http, https and mailto"},
        {"https://", "needs a host"},
        {"http:///path", "needs a host"},
        {"https:example.com", "needs a host"},
        {"mailto:", "needs a recipient"},
        {"https://exa mple.com/", "spaces or control characters"},
        {"https://example.com/\nx", "spaces or control characters"},
        {(dir / "missing.png").string(), "no such file"},
        {dir.Path().string(), "no such file"},  // a folder is not a file
    };
    for (auto& c : cases) {
        const OpenTarget t = CheckOpenTarget(c.target);
        EXPECT_FALSE(t.ok) << c.target;
        EXPECT_NE(t.error.find(c.reason), std::string::npos) << c.target << ": " << t.error;
    }
}

TEST(OpenTarget, AnExistingFileIsHandedOnAsItsAbsolutePath) {
    test::TempFolder dir;
    test::WriteTextFile(dir / "shot.png", "x");
    // The path is formed with a "." step in the middle, which must be gone from the argument.
    const OpenTarget t = CheckOpenTarget((dir.Path() / "." / "shot.png").string());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.argument, (dir / "shot.png").string());
    // As a file, an address-like text is only a file name.
    EXPECT_FALSE(CheckOpenFile("https://example.com/").ok);
}

}  // namespace
}  // namespace engine
