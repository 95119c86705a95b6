/*
 * Turns the text a script uses to point at an object into a Selector, then walks the live scene
 * with it. ParseSelector looks at the text alone: it splits at slashes, takes the base from the
 * front and the rest as steps, and throws on bad syntax. Resolve finds the base object and follows
 * the steps child by child; what it cannot find comes back as an error text with a null object. A
 * Selector holds no pointers into the scene, so it can be resolved again after the scene has
 * changed.
 */
#include "engine/automation/selector.h"

#include <stdexcept>

#include "engine/core/scene.h"
#include "engine/core/type_info.h"

namespace engine::automation {

namespace {

// Returns nothing when the text is not in brackets, so that ParseStep can take it as a name; "[]"
// counts as that too. Brackets around anything but digits throw. At most six digits keep std::stoi
// within int: "[999999]" passes, "[1000000]" throws.
std::optional<int> BracketIndex(const std::string& s) {
    if (s.size() < 3 || s.front() != '[' || s.back() != ']') return std::nullopt;
    const std::string digits = s.substr(1, s.size() - 2);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6)
        throw std::invalid_argument("\"" + s + "\" needs a whole number inside [ ]");
    return std::stoi(digits);
}

Selector::Step ParseStep(const std::string& part, const std::string& whole) {
    if (part.empty()) throw std::invalid_argument("selector \"" + whole + "\" has an empty name between slashes");
    Selector::Step step;
    if (auto i = BracketIndex(part)) {
        step.index = *i;
    } else {
        step.name = part;
    }
    return step;
}

std::vector<std::string> SplitSlashes(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = s.find('/', start);
        // At the last piece slash is npos, and the huge length makes substr stop at the end of the
        // text. Empty pieces are kept: "/A//B" gives "", "A", "", "B", which lets ParseStep reject
        // the doubled slash.
        parts.push_back(s.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

SceneObject* StepInto(SceneObject* o, const Selector::Step& step) {
    if (step.index) {
        const auto& kids = o->children();
        return static_cast<std::size_t>(*step.index) < kids.size() ? kids[static_cast<std::size_t>(*step.index)].get() : nullptr;
    }
    return o->Child(step.name);
}

std::string StepText(const Selector::Step& step) {
    return step.index ? "[" + std::to_string(*step.index) + "]" : step.name;
}

}  // namespace

bool LooksLikeSelector(const std::string& text) {
    return !text.empty() && (text[0] == '/' || text[0] == '@' || text.find('#') != std::string::npos);
}

Selector ParseSelector(const std::string& text) {
    Selector s;
    s.text = text;
    if (text.empty()) throw std::invalid_argument("empty selector");
    std::vector<std::string> parts = SplitSlashes(text);
    // Piece 0 is never a step: for a path it is the empty text before the first slash, otherwise
    // it is the base itself. "/A/[2]" thus gives the steps A and 2.
    std::size_t firstStep = 1;
    if (text[0] == '/') {
        s.base = Selector::Base::Path;
        if (parts.size() < 2 || parts[1].empty()) throw std::invalid_argument("selector \"" + text + "\" names no object");
    } else if (text[0] == '@') {
        s.base = Selector::Base::Field;
        std::string head = parts[0].substr(1);
        const auto dot = head.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == head.size())
            throw std::invalid_argument("selector \"" + text + "\": write @Type.field or @Type.field[i]");
        s.type = head.substr(0, dot);
        std::string field = head.substr(dot + 1);
        if (auto open = field.find('['); open != std::string::npos) {
            // For "slots[2]" the part from the bracket on is "[2]", which gives 2 and leaves
            // "slots" as the field name. Text after the bracket, as in "slots[2]x", gives no index
            // and throws.
            s.fieldIndex = BracketIndex(field.substr(open));
            if (!s.fieldIndex) throw std::invalid_argument("selector \"" + text + "\": write the index as [N]");
            field = field.substr(0, open);
        }
        s.field = field;
    } else if (auto hash = parts[0].find('#'); hash != std::string::npos && hash > 0 && hash + 1 < parts[0].size()) {
        s.base = Selector::Base::Tag;
        s.type = parts[0].substr(0, hash);
        s.tag = parts[0].substr(hash + 1);
    } else {
        throw std::invalid_argument("\"" + text + "\" is not a selector; use /path, @Type.field[i] or Type#tag");
    }
    for (std::size_t i = firstStep; i < parts.size(); ++i) s.steps.push_back(ParseStep(parts[i], text));
    return s;
}

Resolved Resolve(const Selector& s, Scene& scene) {
    SceneObject* o = nullptr;
    std::size_t first = 0;
    switch (s.base) {
        case Selector::Base::Path: {
            // ParseSelector refuses a path without a first name, so step 0 exists. It is matched
            // against the roots here because they have no parent to ask for a child; of roots with
            // equal names the first wins.
            const auto& step = s.steps.at(0);
            const auto& roots = scene.roots();
            if (step.index) {
                if (static_cast<std::size_t>(*step.index) < roots.size()) o = roots[static_cast<std::size_t>(*step.index)].get();
            } else {
                for (auto& r : roots)
                    if (r->name == step.name) {
                        o = r.get();
                        break;
                    }
            }
            if (!o) return {nullptr, "selector " + s.text + ": no root object " + StepText(step)};
            first = 1;
            break;
        }
        case Selector::Base::Field: {
            Component* owner = nullptr;
            scene.Visit([&](SceneObject& obj) {
                // The lambda cannot stop the visit, so this test keeps later matches from
                // replacing the first.
                if (!owner)
                    if (Component* c = obj.GetComponent(s.type)) owner = c;
            });
            if (!owner) return {nullptr, "selector " + s.text + ": no live " + s.type + " component in the scene"};
            const FieldInfo* f = owner->type().FindField(s.field);
            if (!f) return {nullptr, "selector " + s.text + ": " + s.type + " has no field \"" + s.field + "\""};
            if (!f->objectAt) return {nullptr, "selector " + s.text + ": " + s.type + "." + s.field + " does not refer to objects"};
            if (f->isList && !s.fieldIndex)
                return {nullptr, "selector " + s.text + ": " + s.type + "." + s.field + " is a list; add an index, [0]"};
            // Only a field that is not a list gets here without an index, and it is passed -1.
            // Null covers both an empty reference and an index with nothing behind it.
            o = f->objectAt(*owner, s.fieldIndex.value_or(-1));
            if (!o) return {nullptr, "selector " + s.text + ": " + s.type + "." + s.field + (s.fieldIndex ? "[" + std::to_string(*s.fieldIndex) + "]" : "") + " refers to nothing"};
            break;
        }
        case Selector::Base::Tag: {
            scene.Visit([&](SceneObject& obj) {
                if (!o && obj.tag == s.tag && obj.GetComponent(s.type)) o = &obj;
            });
            if (!o) return {nullptr, "selector " + s.text + ": no object with a " + s.type + " component and the tag \"" + s.tag + "\""};
            break;
        }
    }
    for (std::size_t i = first; i < s.steps.size(); ++i) {
        SceneObject* next = StepInto(o, s.steps[i]);
        if (!next) return {nullptr, "selector " + s.text + ": " + o->Path() + " has no child " + StepText(s.steps[i])};
        o = next;
    }
    return {o, ""};
}

}  // namespace engine::automation
