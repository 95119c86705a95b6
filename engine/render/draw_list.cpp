#include "engine/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/scene.h"
#include "engine/render/draw_order.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "engine/widgets/button.h"
#include "engine/widgets/clip_rect.h"
#include "engine/widgets/image.h"
#include "engine/widgets/label.h"

namespace engine {

std::uint32_t PackColor(Color c) {
    auto ch = [](float f) { return static_cast<std::uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return ch(c.r) << 24 | ch(c.g) << 16 | ch(c.b) << 8 | ch(c.a);
}

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A box in frame pixels.
struct FrameBox {
    float left, top, right, bottom;
};

// What the frame shows of an object: its items inside the frame and inside its clip box.
struct ShownArea {
    FrameBox frame;
    std::optional<FrameBox> clip;
    bool Shows(const DrawItem& d) const;
};

FrameBox FrameBoxOf(const WorldBox& clip, const CameraView& view) {
    const Vec2 a = view.WorldToScreen({clip.left, clip.top}), b = view.WorldToScreen({clip.right, clip.bottom});
    const float frameH = static_cast<float>(view.frameHeight);
    return {a.x, frameH - a.y, b.x, frameH - b.y};
}

bool OutsideBox(const DrawItem& d, const FrameBox& box) {
    // Upright items by their rectangle, turned ones by the circle around it.
    const float rx = d.angle == 0 ? d.w / 2 : std::hypot(d.w, d.h) / 2, ry = d.angle == 0 ? d.h / 2 : rx;
    return box.right <= box.left || box.bottom <= box.top || d.cx + rx <= box.left || d.cx - rx >= box.right || d.cy + ry <= box.top ||
           d.cy - ry >= box.bottom;
}

bool ShownArea::Shows(const DrawItem& d) const { return !OutsideBox(d, frame) && !(clip && OutsideBox(d, *clip)); }

// Writes a list over the items of its earlier use: the slots, and the texts in them, keep their
// capacity, so that a settled scene's lists cost no allocation frame after frame.
class ListWriter {
public:
    explicit ListWriter(std::vector<DrawItem>& items) : items_(items) {}
    // Items the area shows are not put while it is set (lists of what the frame does not show).
    void SkipShownIn(const ShownArea* area) { skipShownIn_ = area; }
    // Adds d, with `text` as its text when given (copied into the slot's own string).
    void Put(DrawItem&& d, const std::string* text = nullptr) {
        if (skipShownIn_ && skipShownIn_->Shows(d)) return;
        if (used_ == items_.size()) {
            items_.push_back(std::move(d));
            if (text) items_.back().text.text = *text;
        } else {
            DrawItem& slot = items_[used_];
            std::string kept = std::move(slot.text.text);
            slot = std::move(d);
            kept.assign(text ? *text : std::string_view());
            slot.text.text = std::move(kept);
        }
        ++used_;
    }
    std::size_t size() const { return used_; }
    DrawItem& operator[](std::size_t i) { return items_[i]; }
    // Drops the items from `first` on for which `drop` holds; the others keep their order.
    template <class Drop>
    void DropFrom(std::size_t first, Drop drop) {
        std::size_t kept = first;
        for (std::size_t i = first; i < used_; ++i)
            if (!drop(items_[i])) std::swap(items_[kept++], items_[i]);
        used_ = kept;
    }
    // Ends the list after the items put.
    void Finish() { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(used_), items_.end()); }

private:
    std::vector<DrawItem>& items_;
    std::size_t used_ = 0;
    const ShownArea* skipShownIn_ = nullptr;
};

// A rectangle in the object's own units, centred at `centre`, carried to the frame.
struct Placement {
    float cx, cy, w, h, angle;
    bool flipY;
    float scaleX, scaleY;  // frame pixels per local unit along each axis (positive)
};

Placement Place(const Affine2D& m, Vec2 centre, Vec2 size, const CameraView& view) {
    const Vec3 world = m.Apply({centre.x, centre.y, 0});
    const Vec2 screen = view.WorldToScreen({world.x, world.y});
    const float s = view.Scale();
    const float sx = std::hypot(m.a, m.b);
    const float det = m.a * m.d - m.b * m.c;
    const float sy = sx > 0 ? det / sx : std::hypot(m.c, m.d);
    Placement p;
    p.cx = screen.x;
    p.cy = static_cast<float>(view.frameHeight) - screen.y;
    p.scaleX = sx * s;
    p.scaleY = std::abs(sy) * s;
    p.w = std::abs(size.x) * p.scaleX;
    p.h = std::abs(size.y) * p.scaleY;
    // World angles turn counter-clockwise with y up; SDL's turn clockwise with y down.
    p.angle = sx > 0 ? -std::atan2(m.b, m.a) * 180.0f / kPi : 0.0f;
    p.flipY = sy < 0;
    return p;
}

bool OutsideViewport(const Placement& p, const CameraView& v) {
    const float r = std::hypot(p.w, p.h) / 2;
    const float left = v.ViewportX(), right = left + v.ViewportWidth();
    const float top = static_cast<float>(v.frameHeight) - v.ViewportY() - v.ViewportHeight(), bottom = top + v.ViewportHeight();
    return p.cx + r < left || p.cx - r > right || p.cy + r < top || p.cy - r > bottom;
}

Color Multiply(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// `cull`: items outside the frame are left out (off for the art made ahead of being shown).
void AddSprite(ListWriter& out, const Sprite& sprite, const Placement& p, Color tint, const CameraView& view, bool cull) {
    if (!sprite.texture || sprite.width <= 0 || sprite.height <= 0 || tint.a <= 0) return;
    if (p.w < 0.01f || p.h < 0.01f || (cull && OutsideViewport(p, view))) return;
    DrawItem d;
    d.kind = DrawItem::Kind::Sprite;
    d.texture = sprite.texture;
    d.textureVersion = sprite.texture->version();
    d.srcX = sprite.x;
    d.srcY = sprite.y;
    d.srcW = sprite.width;
    d.srcH = sprite.height;
    d.cx = p.cx;
    d.cy = p.cy;
    d.w = p.w;
    d.h = p.h;
    d.angle = p.angle;
    d.flipY = p.flipY;
    d.rgba = PackColor(tint);
    out.Put(std::move(d));
}

void AddSpriteRenderer(ListWriter& out, const SpriteRenderer& r, const Affine2D& m, const CameraView& view, bool cull) {
    if (!r.enabled || !r.sprite) return;
    const Sprite& s = *r.sprite;
    const Vec2 own = s.WorldSize();
    const Vec2 size{r.size.x != 0 ? r.size.x : own.x, r.size.y != 0 ? r.size.y : own.y};
    // The pivot sits at the object's position.
    const Vec2 centre{(0.5f - s.pivot.x) * size.x, (0.5f - s.pivot.y) * size.y};
    AddSprite(out, s, Place(m, centre, size, view), r.color, view, cull);
}

void AddImage(ListWriter& out, const Image& img, const Affine2D& m, const CameraView& view, bool cull) {
    if (!img.enabled) return;
    Color tint = img.color;
    if (auto* b = img.sceneObject().GetComponent<Button>(); b && !b->interactable) tint = Multiply(tint, kDisabledTint);
    if (!img.sprite) {
        const Placement p = Place(m, {0, 0}, img.size, view);
        if (tint.a <= 0 || p.w < 0.01f || p.h < 0.01f || (cull && OutsideViewport(p, view))) return;
        DrawItem d;
        d.kind = DrawItem::Kind::Rect;
        d.cx = p.cx;
        d.cy = p.cy;
        d.w = p.w;
        d.h = p.h;
        d.angle = p.angle;
        d.rgba = PackColor(tint);
        out.Put(std::move(d));
        return;
    }
    Vec2 size = img.size;
    if (img.preserveAspect && img.sprite->width > 0 && img.sprite->height > 0) {
        const float aspect = img.sprite->width / img.sprite->height;
        if (std::abs(size.x) / aspect <= std::abs(size.y))
            size.y = std::copysign(std::abs(size.x) / aspect, size.y);
        else
            size.x = std::copysign(std::abs(size.y) * aspect, size.x);
    }
    AddSprite(out, *img.sprite, Place(m, {0, 0}, size, view), tint, view, cull);
}

void AddLabel(ListWriter& out, const Label& l, const Affine2D& m, const CameraView& view) {
    if (!l.enabled || (l.text.empty() && !l.caret) || (l.color.a <= 0 && !l.richText)) return;
    const Placement p = Place(m, {0, 0}, l.size, view);
    const int px = static_cast<int>(std::lround(l.fontSize * p.scaleY));
    if (px < 1) return;
    DrawItem d;
    d.kind = DrawItem::Kind::Text;
    d.cx = p.cx;
    d.cy = p.cy;
    d.w = p.w;
    d.h = p.h;
    d.angle = p.angle;
    d.text.pixelSize = px;
    d.text.wrapWidth = l.size.x > 0 && !l.singleLine ? std::max(1, static_cast<int>(std::floor(p.w + 0.5f))) : 0;
    d.clipToBox = l.singleLine && l.size.x > 0;
    d.caret = l.caret;
    d.text.align = l.Alignment();
    d.text.bold = l.bold;
    d.text.richText = l.richText;
    d.text.rgba = PackColor(l.color);
    out.Put(std::move(d), &l.text);
}

// Confines the items from `first` on to the object's clip box, dropping those wholly outside it.
void ClipItems(ListWriter& out, std::size_t first, const WorldBox& clip, const CameraView& view) {
    const FrameBox box = FrameBoxOf(clip, view);
    const float left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    out.DropFrom(first, [&](const DrawItem& d) { return OutsideBox(d, box); });
    for (std::size_t i = first; i < out.size(); ++i) {
        DrawItem& d = out[i];
        d.clipped = true;
        d.clipLeft = left;
        d.clipTop = top;
        d.clipRight = right;
        d.clipBottom = bottom;
    }
}

// Which of an object's items are written: those the frame shows, or those it does not show
// (outside the frame or the object's clip box), or, for hidden objects, all.
enum class Pick { InFrame, OutOfFrame, All };

void AddItemsOf(ListWriter& out, const SceneObject& o, const CameraView& view, Pick pick = Pick::InFrame) {
    const bool cull = pick == Pick::InFrame;
    bool any = false;
    for (auto& c : o.components())
        if (dynamic_cast<const SpriteRenderer*>(c.get()) || dynamic_cast<const Image*>(c.get()) || dynamic_cast<const Label*>(c.get())) {
            any = true;
            break;
        }
    if (!any) return;
    const Affine2D m = o.WorldMatrix();
    const std::size_t first = out.size();
    std::optional<ShownArea> shown;
    if (pick == Pick::OutOfFrame) {
        const float frameTop = static_cast<float>(view.frameHeight) - view.ViewportY() - view.ViewportHeight();
        shown = ShownArea{{view.ViewportX(), frameTop, view.ViewportX() + view.ViewportWidth(), frameTop + view.ViewportHeight()}, std::nullopt};
        if (const std::optional<WorldBox> clip = ClipBoxOf(o)) shown->clip = FrameBoxOf(*clip, view);
        out.SkipShownIn(&*shown);
    }
    for (auto& c : o.components()) {
        if (auto* r = dynamic_cast<const SpriteRenderer*>(c.get()))
            AddSpriteRenderer(out, *r, m, view, cull);
        else if (auto* i = dynamic_cast<const Image*>(c.get()))
            AddImage(out, *i, m, view, cull);
        else if (auto* l = dynamic_cast<const Label*>(c.get()))
            AddLabel(out, *l, m, view);
    }
    out.SkipShownIn(nullptr);
    if (cull && out.size() > first)
        if (const std::optional<WorldBox> clip = ClipBoxOf(o)) ClipItems(out, first, *clip, view);
}

void AddNotShown(ListWriter& out, const std::vector<std::unique_ptr<SceneObject>>& level, bool hidden, const CameraView& view) {
    for (auto& o : level) {
        const bool below = hidden || !o->activeSelf();
        AddItemsOf(out, *o, view, below ? Pick::All : Pick::OutOfFrame);
        AddNotShown(out, o->children(), below, view);
    }
}

}  // namespace

void BuildDrawList(const Scene& scene, const CameraView& view, std::vector<DrawItem>& items) {
    ListWriter out(items);
    VisitInDrawOrder(scene, [&](SceneObject& o) { AddItemsOf(out, o, view); });
    out.Finish();
}

void BuildAheadDrawList(const Scene& scene, const CameraView& view, std::vector<DrawItem>& items) {
    ListWriter out(items);
    AddNotShown(out, scene.roots(), false, view);
    out.Finish();
}

}  // namespace engine
