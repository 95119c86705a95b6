#pragma once
// Selectors name scene objects in scripts:
//   /A/B/C            the object at that path of names
//   @Type.field[i]    the object that a field of the live component of that type refers to
//   Type#tag          the first object, in tree order, carrying that type and that tag
//   SEL/name, SEL/[N] a child of the selected object by name, or the N-th child (from 0)
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Scene;
class SceneObject;
}  // namespace engine

namespace engine::automation {

struct Selector {
    enum class Base { Path, Field, Tag };
    struct Step {
        std::string name;          // a child by name, or
        std::optional<int> index;  // the N-th child
    };
    Base base = Base::Path;
    std::string type, field, tag;
    std::optional<int> fieldIndex;
    std::vector<Step> steps;  // for Base::Path: from the roots
    std::string text;         // as written
};

// Throws std::invalid_argument saying what is wrong with the selector.
Selector ParseSelector(const std::string& text);
bool LooksLikeSelector(const std::string& text);

// The selected object, or an error message naming the selector and what did not match.
struct Resolved {
    SceneObject* object = nullptr;
    std::string error;
};
Resolved Resolve(const Selector& s, Scene& scene);

}  // namespace engine::automation
