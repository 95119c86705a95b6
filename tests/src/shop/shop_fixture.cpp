/*
 * Builds the dress-up shop's test scene as JSON text and drives it inside a test world. The table
 * from Rows() feeds both the path lists stored in component fields and the objects placed at those
 * paths, so the two stay in step. The constructor installs the HTTP client, a sprite loader and
 * the scripted server's answers; one of the two load methods must then run before a test touches a
 * scene object. Settle() steps the world until the requests are done, and the catalogue methods
 * write straight into the APIManager's lists.
 */
#include "tests/src/shop/shop_fixture.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/core/json.h"
#include "engine/core/type_registry.h"
#include "engine/core/sprite.h"
#include "engine/widgets/widget_types.h"
#include "src/game_types.h"

namespace game::test {

using engine::Json;

const std::vector<Row>& Rows() {
    // The bases are five apart because a category has five items: item i sits in slot base + i, so
    // necklace item 2 is slot 27 and background item 4 is slot 34. The table is built on the first
    // call and lives to the end of the program, so references to its rows stay valid.
    static const std::vector<Row> rows = {
        {"shirt", 0, "SHIRT", "SHIRTBUY", "shirts", true, &Tullo::PurchaseShirt},
        {"cap", 5, "CAP", "CAPBUY", "caps", true, &Tullo::PurchaseCap},
        {"sunglass", 10, "GLASS", "SUNGLASSBUY", "sunglass", true, &Tullo::PurchaseSunglass},
        {"hands", 15, "HANDS", "HANDSBUY", "hands", false, &Tullo::PurchaseHands},
        {"eyebrows", 20, "EYEBROWS", "EYEBROWSBUY", "eyebrows", false, &Tullo::PurchaseEyebrows},
        {"necklace", 25, "NECKLACE", "NECKLACEBUY", "necklace", true, &Tullo::PurchaseNecklace},
        {"bg", 30, "BG", "BGBUY", "", false, &Tullo::PurchaseBG},
    };
    return rows;
}

// Compares the text of each name in turn and returns a reference into the static table. An unknown
// name throws, so a misspelt category stops the test instead of running it on another row.
const Row& RowNamed(const std::string& name) {
    for (const Row& r : Rows())
        if (r.name == name) return r;
    throw std::invalid_argument("no shop category named " + name);
}

namespace {

// Tullo's scene fields of each category: tiles, price labels, sale tags, pictures.
struct TulloFields {
    const char* tiles;
    const char* prices;
    const char* tags;
    const char* pictures;
};

// The name is copied into a std::string so that == compares characters and not pointers. The last
// return takes whatever name is left, which today is only "bg"; a new category needs its own line
// above it.
TulloFields FieldsOf(const Row& r) {
    const std::string n = r.name;
    if (n == "shirt") return {"scrollShirt", "shirtPrice", "shirtTag", "currentShirt"};
    if (n == "cap") return {"scrollCap", "capPrice", "capTag", "currentCap"};
    if (n == "sunglass") return {"scrollGlass", "sunglassPrice", "sunglassTag", "currentSunglass"};
    if (n == "hands") return {"scrollHand", "handPrice", "handTag", "currentHand"};
    if (n == "eyebrows") return {"scrollEyebrow", "eyebrowsPrice", "eyebrowTag", "currentEyebrows"};
    if (n == "necklace") return {"scrollNecklace", "necklacePrice", "necklaceTag", "currentNecklace"};
    return {"scrollBG", "bgPrice", "bgTag", "currentBG"};
}

// Components and children are taken by value and moved into the result, so callers that hand over
// a large list with std::move avoid copying it.
Json Object(const std::string& name, Json components = Json::array(), Json children = Json::array(), bool active = true) {
    return Json{{"name", name}, {"active", active}, {"components", std::move(components)}, {"children", std::move(children)}};
}
Json Component(const std::string& type, Json fields = Json::object()) { return Json{{"type", type}, {"fields", std::move(fields)}}; }
Json LabelObject(const std::string& name, const std::string& text = "") {
    return Object(name, Json::array({Component("Label", {{"text", text}})}));
}

// Calls path with 0 to 4 in order, so an entry's position in the list is its item number.
template <class F>
Json FivePaths(F path) {
    Json list = Json::array();
    for (int i = 0; i < 5; ++i) list.push_back(path(i));
    return list;
}

// The fields hold absolute scene paths, and the objects further down must be nested under exactly
// those names: "/Canvas/PurchasePanel/Item" needs Item inside PurchasePanel inside Canvas.
// Renaming or moving an object means changing its path here and in the header's path helpers too.
std::string SceneText(const std::string& baseUrl, const std::string& probeUrl) {
    Json tulloFields = {
        {"Loader", "/Canvas/Loader"},
        {"coins_txt", "/Canvas/Coins"},
        {"rateUS", "/Canvas/RateUs"},
        {"Nomoney", "/Canvas/Nomoney"},
        {"noBackend", "/Canvas/NoBackend"},
        {"purchasePanel", "/Canvas/PurchasePanel"},
        {"myItem", "/Canvas/PurchasePanel/Item"},
        {"background_img", "/Canvas/Background"},
        {"tulloScroll", "/Canvas/Panels/Parts"},
        {"accessoriesScroll", "/Canvas/Panels/Accessories"},
        {"clothesScroll", "/Canvas/Panels/Clothes"},
        {"bgScroll", "/Canvas/Panels/Backgrounds"},
        {"BG_img", FivePaths([](int i) { return BackgroundPath(i); })},
    };
    Json animFields = {{"animatedTullo", "/Character"}};
    Json shop = Json::array();
    Json character = Json::array();
    for (const Row& r : Rows()) {
        const TulloFields f = FieldsOf(r);
        // Tiles, prices and tags are scene paths such as "/Canvas/Shop/cap/2/Price", while the
        // pictures two lines on are asset paths such as "items/cap/2".
        tulloFields[f.tiles] = FivePaths([&](int i) { return Tile(r, i); });
        tulloFields[f.prices] = FivePaths([&](int i) { return Price(r, i); });
        tulloFields[f.tags] = FivePaths([&](int i) { return Tag(r, i); });
        tulloFields[f.pictures] = FivePaths([&](int i) { return PicturePath(r, i); });
        Json tiles = Json::array();
        // The price label starts as "old", which no default catalogue price equals, so a label
        // that was never rewritten can be told from one showing "105".
        for (int i = 0; i < 5; ++i) tiles.push_back(Object(std::to_string(i), Json::array(), {LabelObject("Price", "old"), Object("Tag")}));
        shop.push_back(Object(r.name, Json::array(), std::move(tiles)));

        // Backgrounds have shop tiles but no outfit pieces. The skip comes after the tiles are
        // added; without it the character would gain a nameless list and the manager a field with
        // an empty key.
        if (*r.worn == '\0') continue;
        animFields[r.worn] = FivePaths([&](int i) { return Piece(r, i); });
        // The default look: the first hands and eyebrows, nothing else.
        const bool defaultOn = !r.takesOff;
        Json pieces = Json::array();
        // For hands and eyebrows, piece 0 starts active and pieces 1 to 4 inactive; in the
        // categories that can be taken off all five start inactive.
        for (int i = 0; i < 5; ++i) pieces.push_back(Object(std::to_string(i), Json::array(), Json::array(), defaultOn && i == 0));
        character.push_back(Object(r.worn, Json::array(), std::move(pieces)));
    }

    // The starting picture "backgrounds/start" differs from the five paths BackgroundPath gives,
    // so an unchanged background is recognisable. Of the four panels only Parts starts active.
    Json canvas = Json::array({
        Object("Loader", Json::array(), Json::array(), false),
        LabelObject("Coins"),
        Object("RateUs", Json::array(), Json::array(), false),
        Object("Nomoney", Json::array(), Json::array(), false),
        Object("NoBackend", Json::array(), Json::array(), false),
        Object("Nointernet", Json::array(), Json::array(), false),
        Object("Background", Json::array({Component("Image", {{"sprite", "backgrounds/start"}})})),
        Object("PurchasePanel", Json::array(),
               {Object("Item", Json::array({Component("Image")})),
                Object("Coupon", Json::array({Component("InputField", {{"textComponent", "/Canvas/PurchasePanel/Coupon/Text"}})}),
                       {LabelObject("Text")}),
                LabelObject("Message"), LabelObject("Final"), LabelObject("Discount")},
               false),
        Object("Panels", Json::array(),
               {Object("Parts"), Object("Accessories", Json::array(), Json::array(), false),
                Object("Clothes", Json::array(), Json::array(), false),
                Object("Backgrounds", Json::array(), Json::array(), false)}),
        Object("Shop", Json::array(), std::move(shop)),
    });

    // The lists built above are moved in here, so they must not be used after this statement. Both
    // addresses reach the game purely as component fields, which lets each load method choose its
    // own.
    Json scene = {
        {"name", "game"},
        {"objects",
         {Object("Main", Json::array({Component("Tullo", std::move(tulloFields))})),
          Object("Anim", Json::array({Component("AnimatedTulloManager", std::move(animFields))})),
          Object("Api", Json::array({Component("APIManager", {{"Baseurl", baseUrl},
                                                              {"myinput", "/Canvas/PurchasePanel/Coupon"},
                                                              {"myCoupon", "/Canvas/PurchasePanel/Coupon/Text"},
                                                              {"mymessage", "/Canvas/PurchasePanel/Message"},
                                                              {"finalPricetxt", "/Canvas/PurchasePanel/Final"},
                                                              {"discountPricetxt", "/Canvas/PurchasePanel/Discount"}})})),
          Object("Net", Json::array({Component("InternetCheck", {{"Nointernet", "/Canvas/Nointernet"}, {"probeUrl", probeUrl}})})),
          Object("Character", Json::array(), std::move(character)), Object("Canvas", Json::array(), std::move(canvas))}},
    };
    return scene.dump();
}

void RegisterTypes(engine::TypeRegistry& types) {
    engine::RegisterWidgetTypes(types);
    RegisterGameTypes(types);
}

// Sets only the body; status and the rest stay at ScriptedAnswer's defaults.
ScriptedAnswer Json200(std::string body) {
    ScriptedAnswer a;
    a.body = std::move(body);
    return a;
}

}  // namespace

// The world is handed the client's unique_ptr, and http is just a plain pointer to it for the hook
// and Settle(). Polling before the routines phase means a routine can see, in the same frame, an
// answer that has just arrived.
ShopTest::ShopTest() : w(RegisterTypes) {
    engine::World& world = w.world();
    http = &world.Provide(std::make_unique<engine::HttpClient>());
    world.AddHook(engine::Phase::BeforeRoutines, [client = http] { client->Poll(); });
    // Every picture path loads as its own sprite, so a test can tell which one is shown.
    world.assets().RegisterLoader<engine::Sprite>(
        [](const std::filesystem::path&, const std::string&) { return std::make_shared<engine::Sprite>(); });
    // The wall post and clothes answers carry empty result lists, so the catalogue the tests work
    // with comes from SetCatalogue and not from the server.
    server.Answer("POST", "/tullo/api/getWallPost", Json200(R"({"status":"1","message":"ok","result":[]})"));
    server.Answer("GET", "/tullo/api/getClothes", Json200(R"({"status":"1","message":"ok","result":[]})"));
    server.Answer("POST", "/tullo/api/productPurchase", Json200(R"({"status":"1","message":"purchase recorded"})"));
}

// The order matters. The store is filled before the scene loads, so start-up finds the identity,
// and the catalogue is written only after Settle(), when no start-up request is still in flight.
// Requests and log are cleared last, so a test sees only what it caused itself.
void ShopTest::LoadScene() {
    prefs().SetString("firsttime", "1");
    prefs().SetString("userID", kUserId);
    w.Load(SceneText(server.Url("/tullo/api/"), refused.Url("/")));
    Settle();
    // A scene that lacks something the start-up needs would make every test here meaningless.
    EXPECT_THAT(w.ErrorTexts(), ::testing::IsEmpty()) << "the shop scene did not start cleanly";
    SetDefaultCatalogue();
    server.ClearRequests();
    w.ClearLog();
}

// Unlike LoadScene(), this leaves the catalogue as start-up left it; a test that needs prices here
// calls SetDefaultCatalogue() itself.
void ShopTest::LoadSceneWithoutBackend() {
    prefs().SetString("firsttime", "1");
    prefs().SetString("userID", kUserId);
    w.Load(SceneText("", refused.Url("/")));
    Settle();
    w.ClearLog();
}

void ShopTest::SetDefaultCatalogue() {
    std::vector<std::string> prices, statuses;
    // 35 is seven categories of five items, so the bound must grow with the table. Slot 0 costs
    // "100" and slot 34 costs "134", giving each slot a price of its own that reveals a wrong
    // index.
    for (int slot = 0; slot < 35; ++slot) {
        prices.push_back(std::to_string(100 + slot));
        statuses.push_back("1");
    }
    SetCatalogue(std::move(prices), std::move(statuses));
}

void ShopTest::SetCatalogue(std::vector<std::string> prices, std::vector<std::string> statuses) {
    // The ids are sized first because the next line moves prices away. Both arguments must have
    // the same length, as nothing here evens them out.
    api().clothID.assign(prices.size(), "id");
    api().clothPrice = std::move(prices);
    api().clothStatus = std::move(statuses);
}

void ShopTest::Settle() { w.SettleRequests(*http); }

// Returns the indexes in ascending order, so two pieces shown at once appear as, say, {0, 3}. The
// row must have a worn list: the scene holds no pieces for backgrounds.
std::vector<int> ShopTest::Worn(const Row& r) {
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i)
        if (Shown(Piece(r, i))) shown.push_back(i);
    return shown;
}

// Switches the pieces off directly, without a tap, so nothing the shop has stored about the items
// is changed here. It clears the default hands and eyebrows as well.
void ShopTest::TakeOffAll(const Row& r) {
    for (int i = 0; i < 5; ++i) Obj(Piece(r, i)).SetActive(false);
}

// The frame run here lets the coupon label, which the APIManager's myCoupon field points to, catch
// up with the entry field before the test goes on.
void ShopTest::TypeCoupon(const std::string& code) {
    Obj("/Canvas/PurchasePanel/Coupon").GetComponent<engine::InputField>()->AppendText(code);
    w.Frames(1);
}

// The first entry is read from the input field itself and not from the label that mirrors it.
std::vector<std::string> ShopTest::CouponPart() {
    return {Obj("/Canvas/PurchasePanel/Coupon").GetComponent<engine::InputField>()->text, LabelAt("/Canvas/PurchasePanel/Message").text,
            LabelAt("/Canvas/PurchasePanel/Final").text, LabelAt("/Canvas/PurchasePanel/Discount").text};
}

}  // namespace game::test
