/*
 * Paints pictures straight into pixel memory on the CPU. Shapes are functions returning a distance
 * in pixels from their edge; Canvas turns that distance into coverage and blends a colour over
 * what the picture already holds, so the order of the draw calls is the order of the layers.
 * MakeCartoonFrame therefore lays down the background first, as it sets every pixel, then clouds,
 * the character and the interface on top. MakeNoise skips all of this and fills the bytes from a
 * generator.
 */
#include "engine/media/sample_pictures.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine::samples {

namespace {

// Channels run from 0 to 255 as floats, so a blend keeps its fractions until ToByte rounds them.
struct Rgb {
    float r, g, b;
};

// Does not clamp t: 0 gives a, 1 gives b, and a value just outside runs slightly past them, which
// ToByte later cuts off.
Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rounds before clamping, so 254.6 becomes 255 and -3 becomes 0. The long limits match what lround
// returns, as std::clamp needs one type.
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Signed distances (negative inside) for the few shapes a cartoon needs.
float Circle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}

// Exact on the edge but only approximate away from it, since the scaled radius is multiplied by
// the smaller half-axis. With rx 10 and ry 5, a point 12 to the right of the centre gives (1.2 -
// 1) * 5 = 1, not 2, so edges are softer at the long ends. Both radii must be above zero.
float Ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// Measures to a box shrunk by the radius, then subtracts the radius, which rounds the corners. For
// half sizes 10 and 6 and radius 2, a point offset by (11, 8) gives q = (3, 4), length 5, distance
// 3. Inside, the second term takes over: the centre gives -4 - 2 = -6.
float RoundedBox(float x, float y, float cx, float cy, float halfW, float halfH, float radius) {
    const float qx = std::abs(x - cx) - (halfW - radius);
    const float qy = std::abs(y - cy) - (halfH - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Distance to the nearest point of the segment a-b, less r. Clamping t is what rounds the ends:
// from (0, 0) to (0, 10) with r 2, the point (3, 14) has t = 1.4, cut to 1, so 5 - 2 = 3. The two
// ends must differ, or the division is by zero.
float Capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t) - r;
}

// Keeps a reference, so the picture must outlive the canvas.
class Canvas {
  public:
    explicit Canvas(Picture& picture) : picture_(picture) {}

    float Width() const { return static_cast<float>(picture_.Width()); }
    float Height() const { return static_cast<float>(picture_.Height()); }

    // Writes alpha 255 whatever the opacity of the fill: translucency is already mixed into the
    // colour. Coordinates are passed on unclipped, so callers keep them in the picture.
    void Put(int x, int y, Rgb c) { picture_.Set(x, y, Pixel{ToByte(c.r), ToByte(c.g), ToByte(c.b), 255}); }

    // Blends `colour(x, y)` over the bounding box wherever `distance(x, y)` says the pixel is
    // covered, with a one-pixel anti-aliased edge as a rasteriser draws it.
    template <typename Distance, typename Colour>
    void Fill(float left, float top, float right, float bottom, float opacity, Distance distance,
              Colour colour) {
        // One extra pixel on each side leaves room for the soft edge, then the box is cut to the
        // picture; a shape wholly outside leaves the loops empty. Pixels beyond the box are not
        // tested, so a box tighter than its shape trims it.
        const int x0 = std::max(0, static_cast<int>(std::floor(left)) - 1);
        const int y0 = std::max(0, static_cast<int>(std::floor(top)) - 1);
        const int x1 = std::min(picture_.Width() - 1, static_cast<int>(std::ceil(right)) + 1);
        const int y1 = std::min(picture_.Height() - 1, static_cast<int>(std::ceil(bottom)) + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // A pixel centre on the edge is half covered, and half a pixel either way gives
                // full or none. Distance 0.2 at opacity 0.5 gives 0.3 * 0.5 = 0.15.
                const float coverage = std::clamp(0.5f - distance(px, py), 0.0f, 1.0f) * opacity;
                if (coverage <= 0.0f) continue;
                const Pixel old = picture_.At(x, y);
                const Rgb under{static_cast<float>(old.r), static_cast<float>(old.g),
                                static_cast<float>(old.b)};
                Put(x, y, Mix(under, colour(px, py), coverage));
            }
        }
    }

    // Chosen for a plain Rgb because it is the more specialised template. The lambda it passes on
    // selects the general Fill, so this does not call itself.
    template <typename Distance>
    void Fill(float left, float top, float right, float bottom, float opacity, Distance distance,
              Rgb colour) {
        Fill(left, top, right, bottom, opacity, distance, [colour](float, float) { return colour; });
    }

    // A flat shape with a dark outline of the given width around it.
    template <typename Distance>
    void Outlined(float left, float top, float right, float bottom, float outline, Distance distance,
                  Rgb colour) {
        constexpr Rgb kInk{38, 30, 44};
        // Subtracting the outline grows the shape by that much. The shape itself is painted over
        // the ink next, leaving only the ring, and its soft edge blends into ink rather than
        // background.
        Fill(
            left - outline, top - outline, right + outline, bottom + outline, 1.0f,
            [&](float x, float y) { return distance(x, y) - outline; }, kInk);
        Fill(left, top, right, bottom, 1.0f, distance, colour);
    }

  private:
    Picture& picture_;
};

void DrawBackground(Canvas& canvas, Picture& picture) {
    const float w = canvas.Width(), h = canvas.Height();
    const Rgb skyTop{84, 156, 232}, skyLow{196, 228, 250}, sun{255, 244, 200};
    const Rgb grassA{104, 186, 82}, grassB{92, 172, 74}, grassDeep{60, 130, 56};
    const float sunX = 0.8f * w, sunY = 0.14f * h, sunR = 0.09f * w;
    for (int y = 0; y < picture.Height(); ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        // The gradient ends at 0.7 of the height, the lowest point the horizon reaches (0.68 +
        // 0.02), so the sky never stops changing above the lawn.
        const Rgb sky = Mix(skyTop, skyLow, std::clamp(py / (0.7f * h), 0.0f, 1.0f));
        for (int x = 0; x < picture.Width(); ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float horizon = 0.68f * h + 0.02f * h * std::sin(px * 6.0f / w);
            // Sky with a soft glow around the sun, and a crisp sun disc.
            const float sunDistance = std::hypot(px - sunX, py - sunY);
            // The glow holds at 0.6 up to the disc's edge and fades linearly to nothing at 3.5 sun
            // radii from the centre.
            Rgb c = Mix(sky, sun, std::clamp(1.0f - (sunDistance - sunR) / (2.5f * sunR), 0.0f, 1.0f) * 0.6f);
            c = Mix(c, sun, std::clamp(sunR - sunDistance + 0.5f, 0.0f, 1.0f));
            // Lawn: mown stripes of two flat greens, darker towards the bottom edge.
            const bool stripe = static_cast<int>(std::floor((px + 0.6f * py) / (0.12f * w))) % 2 == 0;
            const Rgb grass = Mix(stripe ? grassA : grassB, grassDeep,
                                  std::clamp((py - 0.9f * h) / (0.1f * h), 0.0f, 1.0f));
            c = Mix(c, grass, std::clamp(py - horizon + 0.5f, 0.0f, 1.0f));
            canvas.Put(x, y, c);
        }
    }
}

// Offsets and radii of the four discs are in units of size. Where discs overlap the white is laid
// twice, leaving the sky barely visible there.
void DrawCloud(Canvas& canvas, float cx, float cy, float size) {
    const Rgb white{250, 252, 255};
    const float puffs[][3] = {
        {-1.0f, 0.2f, 0.55f}, {-0.35f, -0.2f, 0.75f}, {0.45f, -0.05f, 0.65f}, {1.05f, 0.25f, 0.45f}};
    for (const auto& p : puffs) {
        const float x = cx + p[0] * size, y = cy + p[1] * size, r = p[2] * size;
        canvas.Fill(
            x - r, y - r, x + r, y + r, 0.95f, [=](float px, float py) { return Circle(px, py, x, y, r); },
            white);
    }
}

// baseY is the ground line and s the unit of every measure, not the height: the head's top lies
// 1.58 s above the ground. Later parts hide the joints of earlier ones, so the order of the calls
// matters.
void DrawCharacter(Canvas& canvas, float cx, float baseY, float s) {
    const Rgb skin{246, 196, 150}, shirt{232, 98, 60}, trousers{58, 84, 160}, hair{92, 56, 34};
    const Rgb white{255, 255, 255}, pupil{30, 24, 40}, cheek{240, 140, 130};
    const float outline = 0.012f * s;

    // Shadow on the lawn, translucent.
    canvas.Fill(
        cx - 0.5f * s, baseY - 0.06f * s, cx + 0.5f * s, baseY + 0.06f * s, 0.35f,
        [=](float x, float y) { return Ellipse(x, y, cx, baseY, 0.45f * s, 0.05f * s); }, Rgb{20, 40, 20});

    // Legs and arms as capsules, then the body, then the head.
    for (float side : {-1.0f, 1.0f}) {
        const float hx = cx + side * 0.12f * s;
        canvas.Outlined(
            hx - 0.08f * s, baseY - 0.45f * s, hx + 0.08f * s, baseY, outline,
            [=](float x, float y) {
                return Capsule(x, y, hx, baseY - 0.4f * s, hx, baseY - 0.05f * s, 0.07f * s);
            },
            trousers);
        // On the left side the hand's ex is smaller than the shoulder's sx, hence min and max for
        // the box.
        const float sx = cx + side * 0.28f * s, ex = cx + side * 0.45f * s;
        canvas.Outlined(
            std::min(sx, ex) - 0.07f * s, baseY - 0.95f * s, std::max(sx, ex) + 0.07f * s, baseY - 0.55f * s,
            outline,
            [=](float x, float y) {
                return Capsule(x, y, sx, baseY - 0.88f * s, ex, baseY - 0.62f * s, 0.055f * s);
            },
            skin);
    }
    canvas.Outlined(
        cx - 0.32f * s, baseY - 1.0f * s, cx + 0.32f * s, baseY - 0.35f * s, outline,
        [=](float x, float y) {
            return RoundedBox(x, y, cx, baseY - 0.68f * s, 0.3f * s, 0.32f * s, 0.12f * s);
        },
        shirt);
    // The chin comes to 0.98 s above the ground and the shirt's top to 1.0 s, so the head overlaps
    // the body without a gap.
    const float headY = baseY - 1.28f * s, headR = 0.3f * s;
    canvas.Outlined(
        cx - headR, headY - headR, cx + headR, headY + headR, outline,
        [=](float x, float y) { return Circle(x, y, cx, headY, headR); }, skin);
    canvas.Fill(
        cx - headR, headY - headR - outline, cx + headR, headY, 1.0f,
        [=](float x, float y) {
            return std::max(Circle(x, y, cx, headY, headR + outline * 0.5f), y - (headY - 0.12f * s));
        },
        hair);
    for (float side : {-1.0f, 1.0f}) {
        const float ex = cx + side * 0.11f * s, ey = headY + 0.02f * s;
        canvas.Outlined(
            ex - 0.06f * s, ey - 0.07f * s, ex + 0.06f * s, ey + 0.07f * s, outline * 0.6f,
            [=](float x, float y) { return Ellipse(x, y, ex, ey, 0.055f * s, 0.07f * s); }, white);
        // The pupil's shift is not multiplied by side, so both eyes look the same way.
        canvas.Fill(
            ex - 0.03f * s, ey - 0.03f * s, ex + 0.03f * s, ey + 0.04f * s, 1.0f,
            [=](float x, float y) { return Circle(x, y, ex + 0.01f * s, ey + 0.01f * s, 0.028f * s); },
            pupil);
        const float kx = cx + side * 0.19f * s, ky = headY + 0.12f * s;
        canvas.Fill(
            kx - 0.05f * s, ky - 0.03f * s, kx + 0.05f * s, ky + 0.03f * s, 0.5f,
            [=](float x, float y) { return Ellipse(x, y, kx, ky, 0.045f * s, 0.025f * s); }, cheek);
    }
    // Smile: the lower half of a ring.
    const float my = headY + 0.1f * s, mr = 0.1f * s;
    // The absolute distance to the circle, less outline, gives a ring two outlines thick; my - y
    // drops the part above the centre.
    canvas.Fill(
        cx - mr - outline, my, cx + mr + outline, my + mr + outline, 1.0f,
        [=](float x, float y) { return std::max(std::abs(Circle(x, y, cx, my, mr)) - outline, my - y); },
        pupil);
}

// Text-like detail: glyphs of a made-up 5x7 font, each lit cell a tiny rounded square, so the
// edges are anti-aliased like rendered type.
void DrawText(Canvas& canvas, float x, float y, float cell, int glyphs, std::uint32_t seed, Rgb colour) {
    std::mt19937 random(seed);
    for (int g = 0; g < glyphs; ++g, x += 6.0f * cell) {
        // Only the lowest 35 bits are used, one for each of the 5x7 cells: row 2, column 3 reads
        // bit 13.
        const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) | random();
        // The loop still advances x, so a skipped glyph leaves a gap of full width.
        if (bits % 7 == 0) continue;  // a space between words
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (((bits >> (row * 5 + col)) & 1) == 0) continue;
                const float cx = x + (static_cast<float>(col) + 0.5f) * cell;
                const float cy = y + (static_cast<float>(row) + 0.5f) * cell;
                const float half = 0.5f * cell;
                canvas.Fill(
                    cx - half, cy - half, cx + half, cy + half, 1.0f,
                    [=](float px, float py) { return RoundedBox(px, py, cx, cy, half, half, 0.3f * cell); },
                    colour);
            }
        }
    }
}

void DrawInterface(Canvas& canvas) {
    const float w = canvas.Width(), h = canvas.Height();
    // At width 1080 a unit is one pixel; at 540 it is half. The top bar's box overhangs both sides
    // by its corner radius, so its rounded corners fall outside the picture.
    const float u = w / 1080.0f;  // interface units scale with the width
    const Rgb ink{38, 30, 44}, white{255, 255, 255};

    // Top bar: a translucent dark strip, a coin with a count, a title.
    canvas.Fill(
        0, 0, w, 130 * u, 0.55f,
        [=](float x, float y) { return RoundedBox(x, y, w / 2, 40 * u, w / 2 + 40 * u, 90 * u, 40 * u); },
        Rgb{20, 24, 48});
    canvas.Outlined(
        40 * u, 30 * u, 110 * u, 100 * u, 4 * u,
        [=](float x, float y) { return Circle(x, y, 75 * u, 65 * u, 32 * u); }, Rgb{250, 196, 40});
    DrawText(canvas, 130 * u, 44 * u, 6 * u, 5, 11, white);
    DrawText(canvas, 560 * u, 44 * u, 6 * u, 12, 12, white);

    // Speech bubble with three lines of small text.
    const float bx = 0.5f * w, by = 0.2f * h;
    canvas.Outlined(
        bx - 420 * u, by - 130 * u, bx + 420 * u, by + 130 * u, 5 * u,
        [=](float x, float y) { return RoundedBox(x, y, bx, by, 410 * u, 120 * u, 50 * u); }, white);
    // Each line has its own seed, so the three differ. Its 24 glyphs advance 30 units each, 720 in
    // all, which fits the 820-unit bubble.
    for (int line = 0; line < 3; ++line) {
        DrawText(canvas, bx - 370 * u, by - 80 * u + static_cast<float>(line) * 56 * u, 5 * u, 24,
                 100 + static_cast<std::uint32_t>(line), ink);
    }

    // Three buttons with vertical gradients and labels.
    const Rgb tops[] = {{255, 150, 80}, {120, 200, 255}, {170, 230, 110}};
    const Rgb bottoms[] = {{226, 90, 40}, {50, 130, 220}, {90, 170, 50}};
    for (int i = 0; i < 3; ++i) {
        const float cx = w * (0.2f + 0.3f * static_cast<float>(i)), cy = h - 150 * u;
        const float top = cy - 70 * u, bottom = cy + 70 * u;
        const Rgb a = tops[i], b = bottoms[i];
        // Outlined takes only a flat colour, so the gradient button gets its ink plate by hand, 6
        // units larger on each side.
        canvas.Fill(
            cx - 150 * u, top - 6 * u, cx + 150 * u, bottom + 6 * u, 1.0f,
            [=](float x, float y) { return RoundedBox(x, y, cx, cy, 146 * u, 76 * u, 36 * u); }, ink);
        canvas.Fill(
            cx - 140 * u, top, cx + 140 * u, bottom, 1.0f,
            [=](float x, float y) { return RoundedBox(x, y, cx, cy, 140 * u, 70 * u, 30 * u); },
            [=](float, float y) { return Mix(a, b, (y - top) / (bottom - top)); });
        DrawText(canvas, cx - 100 * u, cy - 20 * u, 6 * u, 6, 200 + static_cast<std::uint32_t>(i), white);
    }
}

}  // namespace

Picture MakeCartoonFrame(int width, int height) {
    Picture picture(width, height);
    if (picture.Empty()) return picture;
    Canvas canvas(picture);
    const float w = canvas.Width(), h = canvas.Height();
    DrawBackground(canvas, picture);
    DrawCloud(canvas, 0.25f * w, 0.32f * h, 0.09f * w);
    DrawCloud(canvas, 0.7f * w, 0.42f * h, 0.07f * w);
    // The smaller limit wins, so the figure fits wide and tall frames: 1080x1920 gives min(648,
    // 864) = 648.
    DrawCharacter(canvas, 0.5f * w, 0.8f * h, std::min(0.6f * w, 0.45f * h));
    DrawInterface(canvas);
    return picture;
}

Picture MakeNoise(int width, int height, std::uint32_t seed) {
    Picture picture(width, height);
    std::mt19937 random(seed);
    std::uint8_t* p = picture.Data();
    // One generator step per byte, keeping its top eight bits, so a byte depends only on the seed
    // and its index.
    for (std::size_t i = 0; i < picture.Pixels().size(); ++i)
        p[i] = static_cast<std::uint8_t>(random() >> 24);
    return picture;
}

}  // namespace engine::samples
