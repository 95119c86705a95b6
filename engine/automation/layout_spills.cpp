#include <cstdio>

#include "engine/automation/script_layout.h"
#include "engine/core/scene_object.h"

namespace engine::automation {

namespace {

// Half a pixel: edges that meet exactly may round either way.
constexpr float kSlack = 0.5f;

std::string Describe(const ScreenRect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "[%.1f, %.1f]-[%.1f, %.1f]", r.left, r.bottom, r.right, r.top);
    return text;
}

// Which sides of `inner` reach past `outer`, and by how many pixels.
std::string Overhang(const ScreenRect& outer, const ScreenRect& inner) {
    std::string sides;
    auto side = [&](const char* name, float by) {
        if (by <= kSlack) return;
        char text[48];
        std::snprintf(text, sizeof text, "%s%s by %.1f px", sides.empty() ? "" : ", ", name, by);
        sides += text;
    };
    side("left", outer.left - inner.left);
    side("right", inner.right - outer.right);
    side("bottom", outer.bottom - inner.bottom);
    side("top", inner.top - outer.top);
    return sides;
}

}  // namespace

std::vector<std::string> LayoutSpills(ScriptLayout& layout, SceneObject& root, SceneObject* panel, float frame) {
    // A hidden root would pass with nothing to check: the script is not where it thinks it is.
    if (!root.activeInHierarchy()) return {root.Path() + " is hidden: there is nothing shown to check"};
    std::vector<std::string> spills;
    const ScreenRect screen = layout.Screen();
    std::optional<ScreenRect> inner;
    if (panel) {
        inner = layout.ScreenRectOf(*panel, frame);
        if (!inner) return {panel->Path() + " draws no rectangle (it has no Image, Label, Button or collider) to hold the elements"};
    }
    for (const InteractiveElement& e : layout.InteractiveElements(root)) {
        const std::string what = e.kind + " " + e.object->Path() + " at " + Describe(e.rect);
        if (!screen.Holds(e.rect, kSlack)) spills.push_back(what + " runs off the screen " + Describe(screen) + ": " + Overhang(screen, e.rect));
        if (inner && !inner->Holds(e.rect, kSlack))
            spills.push_back(what + " spills out of " + panel->Path() + (frame > 0 ? " within its frame " : " ") + Describe(*inner) + ": " +
                             Overhang(*inner, e.rect));
    }
    return spills;
}

}  // namespace engine::automation
