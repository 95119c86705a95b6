#pragma once
// A test world for the dress-up shop: a Tullo with the seven categories' tiles, price labels,
// sale tags and pictures; an AnimatedTulloManager whose outfit pieces the shop puts on; an
// APIManager whose catalogue lists the tests fill directly and whose purchase reports and
// coupon checks go to a scripted server on 127.0.0.1; an InternetCheck whose probe goes to a
// refusing port unless a test points it elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/net/http_client.h"
#include "engine/store/prefs.h"
#include "engine/widgets/image.h"
#include "engine/widgets/input_field.h"
#include "engine/widgets/label.h"
#include "src/app/tullo.h"
#include "src/backend/api_manager.h"
#include "src/character/animated_tullo_manager.h"
#include "tests/harness/test_world.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scripted_http_server.h"

namespace game::test {

using engine::test::RecordedRequest;
using engine::test::RefusingPort;
using engine::test::ScriptedAnswer;
using engine::test::ScriptedHttpServer;
using engine::test::TestWorld;

// One shop category as the scene and the store name it; written out here, independently of
// the game's own table, so a wrong slot base or key word in the game shows up.
struct Row {
    const char* name;      // the item name of the pending purchase
    int base;              // catalogue slot of item 0
    const char* bought;    // bought key word
    const char* owned;     // owned key word
    const char* worn;      // the AnimatedTulloManager list, "" for backgrounds
    bool takesOff;         // a tap on the worn owned item takes it off
    void (Tullo::*tap)(int);
};

// In the order shirt, cap, sunglass, hands, eyebrows, necklace, background.
const std::vector<Row>& Rows();
const Row& RowNamed(const std::string& name);

inline constexpr const char* kUserId = "u-1";

// Scene paths of one item's objects.
inline std::string Tile(const Row& r, int i) { return "/Canvas/Shop/" + std::string(r.name) + "/" + std::to_string(i); }
inline std::string Price(const Row& r, int i) { return Tile(r, i) + "/Price"; }
inline std::string Tag(const Row& r, int i) { return Tile(r, i) + "/Tag"; }
inline std::string Piece(const Row& r, int i) { return "/Character/" + std::string(r.worn) + "/" + std::to_string(i); }
// The asset path of an item's picture in the purchase panel, and of a background picture.
inline std::string PicturePath(const Row& r, int i) { return "items/" + std::string(r.name) + "/" + std::to_string(i); }
inline std::string BackgroundPath(int i) { return "backgrounds/" + std::to_string(i); }

class ShopTest : public ::testing::Test {
protected:
    ShopTest();

    // Loads the scene on a fresh store holding an identity, runs its start-up (300 coins) and
    // lets the start-up sync finish; then fills the catalogue with every slot on offer at
    // 100 + slot coins. The connectivity probe goes to a port that refuses connections.
    void LoadScene();
    // The same scene in a game with no backend address set (APIManager.Baseurl empty).
    void LoadSceneWithoutBackend();
    // Every slot on offer at 100 + slot coins.
    void SetDefaultCatalogue();
    // Replaces the catalogue lists (parallel, indexed by slot).
    void SetCatalogue(std::vector<std::string> prices, std::vector<std::string> statuses);

    // Steps frames, letting answers arrive, until no request is in flight (capped in real time).
    void Settle();

    Tullo& tullo() { return *Obj("/Main").GetComponent<Tullo>(); }
    APIManager& api() { return *Obj("/Api").GetComponent<APIManager>(); }
    engine::Prefs& prefs() { return w.world().prefs(); }
    engine::SceneObject& Obj(const std::string& path) { return w.Find(path); }
    engine::Label& LabelAt(const std::string& path) { return *Obj(path).GetComponent<engine::Label>(); }
    bool Shown(const std::string& path) { return Obj(path).activeSelf(); }
    bool LogHas(const std::string& text) { return w.world().log().Contains(text); }

    // The asset path a picture was loaded from ("" for none).
    std::string PathOf(const std::shared_ptr<engine::Sprite>& sprite) { return sprite ? w.world().assets().PathOf(sprite.get()) : ""; }

    // Indexes of the worn list's shown pieces.
    std::vector<int> Worn(const Row& r);
    void TakeOffAll(const Row& r);
    // Types a code into the coupon field as a user would (the label shows it from the next frame).
    void TypeCoupon(const std::string& code);
    // The coupon part of the purchase panel: entry field, message, final price, breakdown.
    std::vector<std::string> CouponPart();
    std::vector<RecordedRequest> Reports() const { return server.RequestsTo("/tullo/api/productPurchase"); }

    ScriptedHttpServer server;  // declared first: outlives the client's connections
    RefusingPort refused;
    TestWorld w;
    engine::HttpClient* http = nullptr;
};

}  // namespace game::test
