// The scene file: every field kind read, and every bad document refused with one line that
// names the file, the object path and the field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/core/probe.h"
#include "engine/core/json.h"
#include "engine/core/method_binding.h"
#include "engine/core/scene_loader.h"
#include "tests/harness/test_world.h"

namespace engine::test {
namespace {

TEST(SceneLoader, ReadsEveryFieldKind) {
    TestWorld w(RegisterProbe);
    w.Load(R"({ "name": "s", "objects": [
      { "name": "Root", "tag": "leftleg", "active": false, "position": [1, 2, 3], "scale": [2, 2, 1],
        "components": [ { "type": "Probe", "fields": {
          "label": "x", "number": -7, "ratio": 0.25, "point": [4, 5], "tint": "#ff800080",
          "other": "/Root/Kid", "peer": "/Root", "list": ["/Root/Kid", null], "flags": [true, false] } } ],
        "children": [ { "name": "Kid" } ] } ] })");
    SceneObject& root = w.Find("/Root");
    EXPECT_EQ(root.tag, "leftleg");
    EXPECT_FALSE(root.activeSelf());
    EXPECT_EQ(root.localPosition, (Vec3{1, 2, 3}));
    const Probe& p = *root.GetComponent<Probe>();
    EXPECT_EQ(p.label, "x");
    EXPECT_EQ(p.number, -7);
    EXPECT_FLOAT_EQ(p.ratio, 0.25f);
    // Two numbers are enough for a point; z stays 0.
    EXPECT_EQ(p.point, (Vec3{4, 5, 0}));
    // The colour is read as red, green, blue, alpha: hex 80 is 128, in both the second and the
    // last pair.
    EXPECT_FLOAT_EQ(p.tint.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(p.tint.a, 128 / 255.0f);
    // Kid comes later in the file than the field naming it, so references are resolved after the
    // objects exist, whatever their order.
    EXPECT_EQ(p.other.Get(), &w.Find("/Root/Kid"));
    // For a component handle the path names the object, and the Probe on it is what gets stored.
    EXPECT_EQ(p.peer.Get(), &p);
    ASSERT_EQ(p.list.size(), 2u);
    // A null entry keeps its place in the list as an empty handle, so the indexes still match the
    // file.
    EXPECT_FALSE(p.list[1]);
    EXPECT_EQ(p.flags, (std::vector<bool>{true, false}));
    // Written back as the file had them.
    const FieldInfo* list = p.type().FindField("list");
    // The handle is turned back into its path and the empty one into null, so reading and writing
    // are inverse here.
    EXPECT_EQ(list->write(p, nullptr).dump(), R"(["/Root/Kid",null])");
    EXPECT_EQ(list->objectAt(p, 0), &w.Find("/Root/Kid"));
}

struct BadCase {
    const char* what;
    const char* json;
    const char* expected;  // part of the one-line message
};

TEST(SceneLoader, RefusesBadDocumentsNamingFilePathAndField) {
    // The expected text is searched for anywhere in the message, so a few cases leave out the file
    // and object prefix. An object without a name shows as "?" in its path.
    const BadCase cases[] = {
        {"unknown type", R"({"name":"bad","objects":[{"name":"A","components":[{"type":"Nope"}]}]})",
         "bad.json: /A: unknown component type \"Nope\""},
        {"unknown field", R"({"name":"bad","objects":[{"name":"A","components":[{"type":"Probe","fields":{"colour":1}}]}]})",
         "bad.json: /A: Probe.colour: unknown field"},
        {"missing object", R"({"name":"bad","objects":[{"name":"A","children":[{"name":"B","components":[{"type":"Probe","fields":{"other":"/A/C"}}]}]}]})",
         "bad.json: /A/B: Probe.other: no object at path \"/A/C\""},
        {"wrong type", R"({"name":"bad","objects":[{"name":"A","components":[{"type":"Probe","fields":{"number":"three"}}]}]})",
         "bad.json: /A: Probe.number: expected a whole number, found a string (\"three\")"},
        {"fraction for int", R"({"name":"bad","objects":[{"name":"A","components":[{"type":"Probe","fields":{"number":1.5}}]}]})",
         "Probe.number: expected a whole number"},
        {"component of wrong kind", R"({"name":"bad","objects":[{"name":"A"},{"name":"B","components":[{"type":"Probe","fields":{"peer":"/A"}}]}]})",
         "bad.json: /B: Probe.peer: object /A has no Probe"},
        {"list entry", R"({"name":"bad","objects":[{"name":"A","components":[{"type":"Probe","fields":{"list":["/A", 3]}}]}]})",
         "Probe.list: entry 1: expected an object path"},
        {"object key", R"({"name":"bad","objects":[{"name":"A","postion":[1,2]}]})", "bad.json: /A: unknown key \"postion\""},
        {"nameless", R"({"name":"bad","objects":[{"name":"A","children":[{"tag":"x"}]}]})", "bad.json: /A/?: every object needs"},
        {"position", R"({"name":"bad","objects":[{"name":"A","position":"left"}]})", "bad.json: /A: position: expected [x, y]"},
    };
    for (const auto& c : cases) {
        // Each case gets a new world, so no scene or log carries over from the one before.
        TestWorld w(RegisterProbe);
        try {
            w.Load(c.json);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const SceneError& e) {
            // The message itself is under test, so the exception is caught and read; a different
            // exception type would escape this catch and fail the test.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
        }
        // A refused document must leave no half-built scene behind as the current one.
        EXPECT_EQ(w.world().scene(), nullptr) << c.what;
    }
}

TEST(SceneLoader, SyntaxErrorNamesFileAndLine) {
    const std::string path = ::testing::TempDir() + "/broken_scene.json";
    {
        // The inner block ends the stream's life, which flushes and closes the file before it is
        // read back.
        std::ofstream f(path);
        f << "{ \"name\": \"x\",\n  \"objects\": [\n    { \"name\": \"A\" }\n    { \"name\": \"B\" } ] }\n";
    }
    try {
        ReadSceneFile(path);
        FAIL() << "parsed";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find(path + ":4: JSON syntax error"), std::string::npos) << e.what();
    }
}

TEST(SceneLoader, OverridesApplyAfterTheSceneAndBeforeAwake) {
    TestWorld w(RegisterProbe);
    // Overrides are set before the load, since they are applied during it.
    w.world().SetOverrides({FieldOverride::Parse("Probe.label=from-cli"), FieldOverride::Parse("Probe.number=42")});
    w.Load(R"({"name":"s","objects":[{"name":"A","components":[{"type":"Probe","fields":{"label":"scene"}}]}]})");
    // The label was already replaced when Awake logged it; "Awake scene" would mean the override
    // came too late.
    EXPECT_EQ(w.LogTexts().at(0), "Awake from-cli");
    EXPECT_EQ(w.Find("/A").GetComponent<Probe>()->number, 42);

    TestWorld bad(RegisterProbe);
    bad.world().SetOverrides({FieldOverride::Parse("Probe.nothing=1")});
    // The scene has no Probe at all, yet the load fails: a misspelt override is not passed over
    // for want of a component to apply it to.
    EXPECT_THROW(bad.Load(R"({"name":"s","objects":[]})"), SceneError);
    // Without a dot there is no field name, so parsing fails on its own, before a world is
    // involved.
    EXPECT_THROW(FieldOverride::Parse("Probe=1"), std::invalid_argument);
}

TEST(SceneLoader, BindingsCallMethodsWithConvertedArguments) {
    TestWorld w(RegisterProbe);
    w.Load(R"({"name":"s","objects":[{"name":"A","components":[{"type":"Probe"}]}]})");
    LoadContext ctx(w.scene(), w.world().types(), &w.world().assets());
    MethodBinding b;
    // The method is given as type and name, looked up on the target object, and the JSON 5 becomes
    // the int that Add takes.
    FieldCodec<MethodBinding>::Read(b, Json::parse(R"({"target":"/A","method":"Probe.Add","arg":5})"), ctx);
    b.Invoke();
    b.Invoke();
    // Each Invoke calls at once, with no frame stepped, and reuses the stored argument: 5 + 5 =
    // 10.
    EXPECT_EQ(w.Find("/A").GetComponent<Probe>()->number, 10);
    // Argument mistakes surface when the binding is read, not when it is invoked: first a missing
    // argument, then one too many for Ping, then a string where an int is needed.
    EXPECT_THROW(FieldCodec<MethodBinding>::Read(b, Json::parse(R"({"target":"/A","method":"Probe.Add"})"), ctx), FieldError);
    EXPECT_THROW(FieldCodec<MethodBinding>::Read(b, Json::parse(R"({"target":"/A","method":"Probe.Ping","arg":1})"), ctx), FieldError);
    EXPECT_THROW(FieldCodec<MethodBinding>::Read(b, Json::parse(R"({"target":"/A","method":"Probe.Add","arg":"x"})"), ctx), FieldError);
}

}  // namespace
}  // namespace engine::test
