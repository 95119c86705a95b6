// The game's settings table: what the command line and tullo.conf accept for each address.
#include "src/game_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/type_registry.h"
#include "src/game_types.h"

namespace game {
namespace {

TEST(GameSettings, AddressesMustBeWebAddressesAndTheBackendsEndsInASlash) {
    struct Case {
        const char* given;
        const char* backend;  // what BackendAddress makes of it; nullptr: refused
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/tullo/api/", "http://127.0.0.1:8080/tullo/api/"},
        {"https://tullo.example.org/tullo/api", "https://tullo.example.org/tullo/api/"},
        {"http://[::1]:8080/tullo/api", "http://[::1]:8080/tullo/api/"},
        {"https://h", "https://h/"},
        {"ftp://h/tullo/api/", nullptr},
        {"127.0.0.1:8080/tullo/api/", nullptr},
        {"http://", nullptr},
        {"http:///tullo/api/", nullptr},
        {"http://h/tullo api/", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        if (c.backend) {
            EXPECT_EQ(BackendAddress(c.given), c.backend);
            EXPECT_EQ(WebAddress(c.given), c.given);  // other addresses are taken as written
        } else {
            EXPECT_THROW(BackendAddress(c.given), std::invalid_argument);
            EXPECT_THROW(WebAddress(c.given), std::invalid_argument);
        }
    }
}

// A setting whose type or field the game does not have would be ignored at start-up.
TEST(GameSettings, EachSettingSetsAFieldTheGameHas) {
    engine::TypeRegistry types;
    RegisterGameTypes(types);
    for (const engine::SceneSetting& s : GameSettings()) {
        SCOPED_TRACE(s.name);
        const engine::TypeInfo* type = types.Find(s.type);
        ASSERT_NE(type, nullptr);
        EXPECT_NE(type->FindField(s.field), nullptr);
        EXPECT_TRUE(s.normalise);
    }
}

}  // namespace
}  // namespace game
