/*
 * Turns scene JSON into a live Scene and reports problems as SceneError. ReadSceneFile parses the
 * text; BuildScene then has Builder create the objects and components, and only afterwards set the
 * component fields, since a field may refer to an object further down the document. Command-line
 * overrides are applied over those fields. At the end the behaviours are collected in tree order
 * for the caller to awaken.
 */
#include "engine/core/field_codec.h"
#include "engine/core/scene_loader.h"

#include <fstream>
#include <sstream>

#include "engine/core/behaviour.h"
#include "engine/core/scene.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// A component whose fields wait for the whole tree to exist. The JSON is pointed to, not copied,
// so the document must outlive the Builder.
struct PendingFields {
    Component* component;
    const Json* fields;
    std::string objectPath;
};

// Used in two steps: Object for each root, which queues fields in pending_, then one SetFields
// call when the tree is complete.
class Builder {
public:
    Builder(World& world, const SceneDocument& doc) : world_(world), doc_(doc) {}

    [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
        throw SceneError(doc_.sourceName + ": " + where + ": " + problem);
    }

    // Refuses keys outside the list, so that a misspelt key such as "postion" gives an error
    // instead of being silently ignored.
    void CheckKeys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where) const {
        for (auto& [key, value] : j.items()) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || key == a;
            if (!ok) Fail(where, "unknown key \"" + key + "\"");
        }
    }

    // Creates one object, then its components, then its children by recursion, so creation order
    // is tree order. An empty parentPath stands for the scene itself.
    void Object(const Json& j, Scene& scene, SceneObject* parent, const std::string& parentPath) {
        if (!j.is_object()) Fail(parentPath.empty() ? "/" : parentPath, "each object must be a JSON object, found " + JsonKindName(j));
        if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
            Fail(parentPath + "/?", "every object needs a non-empty \"name\"");
        const std::string name = j["name"].get<std::string>();
        // Scene::Find splits paths at '/', so an object with a slash in its name could not be
        // reached by path.
        if (name.find('/') != std::string::npos) Fail(parentPath + "/" + name, "object names cannot contain '/'");
        const std::string path = parentPath + "/" + name;
        CheckKeys(j, {"name", "tag", "active", "position", "rotation", "scale", "components", "children"}, path);
        SceneObject& o = parent ? parent->AddChild(name) : scene.CreateRoot(name);
        LoadContext ctx(scene, world_.types(), &world_.assets());
        // Reads one optional key into target, with the codec chosen by the type of target. A
        // missing key leaves the value as it was, which is the default of a new object; a codec
        // error is reported with the object path and key.
        auto value = [&](const char* key, auto& target) {
            if (!j.contains(key)) return;
            try {
                FieldCodec<std::remove_reference_t<decltype(target)>>::Read(target, j[key], ctx);
            } catch (const FieldError& e) {
                Fail(path, std::string(key) + ": " + e.what());
            }
        };
        value("tag", o.tag);
        bool active = true;
        value("active", active);
        o.SetActive(active);
        value("position", o.localPosition);
        value("rotation", o.localRotation);
        value("scale", o.localScale);
        if (j.contains("scale") && j["scale"].is_array() && j["scale"].size() == 2) o.localScale.z = 1;  // [x, y] keeps z as is
        if (j.contains("components")) {
            if (!j["components"].is_array()) Fail(path, "\"components\" must be a list");
            for (const Json& cj : j["components"]) Component(cj, o, path);
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) Fail(path, "\"children\" must be a list");
            for (const Json& child : j["children"]) Object(child, scene, &o, path);
        }
    }

    // Creates the component at once but only queues its fields; "enabled" refers to nothing else
    // and is set directly.
    void Component(const Json& j, SceneObject& o, const std::string& path) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
            Fail(path, "each component needs a \"type\" string");
        CheckKeys(j, {"type", "enabled", "fields"}, path);
        const std::string typeName = j["type"].get<std::string>();
        const TypeInfo* type = world_.types().Find(typeName);
        if (!type) Fail(path, "unknown component type \"" + typeName + "\"");
        if (!type->create) Fail(path, "component type \"" + typeName + "\" cannot be created from a scene");
        // The engine:: prefix is needed because plain Component names this method inside Builder.
        engine::Component& c = o.AddComponent(type->create(), *type);
        if (j.contains("enabled")) {
            if (!j["enabled"].is_boolean()) Fail(path, typeName + ": \"enabled\" must be true or false");
            c.enabled = j["enabled"].get<bool>();
        }
        if (j.contains("fields")) {
            if (!j["fields"].is_object()) Fail(path, typeName + ": \"fields\" must be an object");
            // Both pointers stay valid while the queue grows: the component is held by unique_ptr
            // in its object, and the JSON belongs to the document.
            pending_.push_back({&c, &j["fields"], path});
        }
    }

    // Must run after the last Object call, so that a path such as "/Canvas/Coins" can be looked up
    // wherever that object stands in the document.
    void SetFields(Scene& scene) {
        LoadContext ctx(scene, world_.types(), &world_.assets());
        for (auto& p : pending_) {
            const TypeInfo& type = p.component->type();
            for (auto& [key, value] : p.fields->items()) {
                // Only fields known to the type are accepted; a wrong name stops the load with the
                // object path, type and key in the message.
                const FieldInfo* f = type.FindField(key);
                if (!f) Fail(p.objectPath, type.name + "." + key + ": unknown field");
                try {
                    f->read(*p.component, value, ctx);
                } catch (const FieldError& e) {
                    Fail(p.objectPath, type.name + "." + key + ": " + e.what());
                }
            }
        }
    }

private:
    World& world_;
    const SceneDocument& doc_;
    std::vector<PendingFields> pending_;
};

// Sets the field on each component of the type in the scene, active or not. Overrides run in the
// order given, so a later one for the same field is read last. One whose type exists but has no
// component in the scene changes nothing and gives no error.
void ApplyOverrides(World& world, Scene& scene, const std::vector<FieldOverride>& overrides) {
    LoadContext ctx(scene, world.types(), &world.assets());
    for (auto& ov : overrides) {
        const std::string what = "--set " + ov.type + "." + ov.field;
        const TypeInfo* type = world.types().Find(ov.type);
        if (!type) throw SceneError(what + ": unknown component type \"" + ov.type + "\"");
        const FieldInfo* f = type->FindField(ov.field);
        if (!f) throw SceneError(what + ": " + ov.type + " has no field \"" + ov.field + "\"");
        scene.Visit([&](SceneObject& o) {
            for (auto& c : o.components())
                if (&c->type() == type) {
                    try {
                        f->read(*c, ov.value, ctx);
                    } catch (const FieldError& e) {
                        throw SceneError(what + " on " + o.Path() + ": " + e.what());
                    }
                }
        });
    }
}

}  // namespace

// Splits at the first '.' and the first '=', and the dot must come first. "Door.speed=2.5" has
// them at 4 and 10, which gives type "Door", field "speed" and the number 2.5. Later dots and
// equals signs stay in the value.
FieldOverride FieldOverride::Parse(const std::string& text) {
    const auto eq = text.find('=');
    const auto dot = text.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq || dot == 0 || dot + 1 == eq)
        throw std::invalid_argument("--set \"" + text + "\": write it as Type.field=VALUE");
    FieldOverride o;
    o.type = text.substr(0, dot);
    o.field = text.substr(dot + 1, eq - dot - 1);
    const std::string raw = text.substr(eq + 1);
    // With exceptions turned off, text that is not JSON comes back as a discarded value and is
    // then kept as a plain string: blue becomes "blue", while true becomes a boolean. To pass the
    // word true as text, it needs JSON quotes.
    o.value = Json::parse(raw, nullptr, false);
    if (o.value.is_discarded()) o.value = raw;
    return o;
}

SceneDocument ReadSceneFile(const std::string& path) {
    // Binary mode keeps line endings untranslated, so byte offsets in the text match those in the
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneError(path + ": cannot open the scene file; check the path (see --scene)");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    try {
        return {Json::parse(text), path};
    } catch (const Json::parse_error& e) {
        // The parser counts bytes from 1 and can point past the end when the input stops too
        // early, so the offset is clamped to the text.
        const std::size_t byte = std::min<std::size_t>(e.byte, text.size());
        // Counts the newlines before the failing byte: if byte 4 fails and byte 2 is a newline,
        // the first three bytes hold one, so the line is 2. The check for 0 keeps the subtraction
        // from wrapping.
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(byte ? byte - 1 : 0), '\n');
        throw SceneError(path + ":" + std::to_string(line) + ": JSON syntax error: " + e.what());
    }
}

// The steps depend on their order: objects, fields, overrides, then the list for Awake. If one of
// them throws, the unfinished scene is destroyed with result. A document without "objects" gives
// an empty scene.
LoadedScene BuildScene(World& world, const SceneDocument& doc, const std::vector<FieldOverride>& overrides) {
    const Json& j = doc.json;
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
        throw SceneError(doc.sourceName + ": a scene is an object with a \"name\" and a list of \"objects\"");
    if (j.contains("objects") && !j["objects"].is_array()) throw SceneError(doc.sourceName + ": \"objects\" must be a list");
    LoadedScene result;
    result.scene = std::make_unique<Scene>(world, j["name"].get<std::string>());
    Builder builder(world, doc);
    builder.CheckKeys(j, {"name", "objects"}, "/");
    if (j.contains("objects"))
        for (const Json& o : j["objects"]) builder.Object(o, *result.scene, nullptr, "");
    builder.SetFields(*result.scene);
    // After SetFields, so that values from the command line replace those of the document.
    ApplyOverrides(world, *result.scene, overrides);
    // The pointers are owned by the scene's objects and can be used only while these live; moving
    // the LoadedScene does not disturb them.
    result.scene->Visit([&](SceneObject& o) {
        for (auto& c : o.components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) result.awakeOrder.push_back(b);
    });
    return result;
}

}  // namespace engine
