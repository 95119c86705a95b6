#include "engine/render/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "engine/widgets/rich_text.h"
#include "engine/widgets/text_layout.h"

namespace engine {

std::mutex FontLibrary::freeTypeMutex_;

FontLibrary::FontLibrary() {
    for (const char* f : {kRegular, kBold})
        if (!std::filesystem::exists(f))
            throw std::runtime_error(std::string("the label font ") + f + " is missing; install the package fonts-dejavu-core");
    std::lock_guard lock(freeTypeMutex_);
    if (TTF_Init() != 0) throw std::runtime_error("cannot start SDL_ttf for labels: " + sdl::LastError());
}

FontLibrary::~FontLibrary() {
    std::lock_guard lock(freeTypeMutex_);
    fonts_.clear();
    TTF_Quit();
}

TTF_Font& FontLibrary::Get(bool bold, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    auto& slot = fonts_[{bold, pixelSize}];
    if (!slot) {
        std::lock_guard lock(freeTypeMutex_);
        slot.reset(TTF_OpenFont(bold ? kBold : kRegular, pixelSize));
        if (!slot) throw std::runtime_error(std::string("cannot open the font ") + (bold ? kBold : kRegular) + ": " + sdl::LastError());
    }
    return *slot;
}

namespace {

Color FromRgba(std::uint32_t v) {
    return {static_cast<float>((v >> 24) & 0xff) / 255.0f, static_cast<float>((v >> 16) & 0xff) / 255.0f,
            static_cast<float>((v >> 8) & 0xff) / 255.0f, static_cast<float>(v & 0xff) / 255.0f};
}

SDL_Color ToSdl(Color c) {
    auto ch = [](float f) { return static_cast<Uint8>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

int TextWidth(TTF_Font& font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(&font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

}  // namespace

sdl::Ptr<SDL_Surface> RenderTextBlock(FontLibrary& fonts, const TextStyle& style) {
    if (style.text.empty()) return nullptr;
    TTF_Font& font = fonts.Get(style.bold, style.pixelSize);
    const Color base = FromRgba(style.rgba);
    const std::vector<TextRun> runs = style.richText ? ParseRichText(style.text, base) : std::vector<TextRun>{{style.text, base}};
    const std::vector<TextLine> lines = LayoutText(runs, static_cast<float>(style.wrapWidth), [&](std::string_view s) {
        return static_cast<float>(TextWidth(font, std::string(s)));
    });

    // Draw each run in its colour, then place the runs side by side in their lines.
    struct Placed {
        sdl::Ptr<SDL_Surface> surface;
        int x, y;
    };
    std::vector<Placed> placed;
    const int lineSkip = TTF_FontLineSkip(&font);
    int blockWidth = 0;
    for (const TextLine& line : lines) blockWidth = std::max(blockWidth, static_cast<int>(std::ceil(line.width)));
    int y = 0, right = 0;
    for (const TextLine& line : lines) {
        const int lineWidth = static_cast<int>(std::ceil(line.width));
        int x = style.align == Label::Align::Left ? 0 : style.align == Label::Align::Right ? blockWidth - lineWidth : (blockWidth - lineWidth) / 2;
        for (const TextRun& run : line.runs) {
            const int advance = TextWidth(font, run.text);
            if (run.color.a > 0) {
                sdl::Ptr<SDL_Surface> s(TTF_RenderUTF8_Blended(&font, run.text.c_str(), ToSdl(run.color)));
                if (s) {
                    right = std::max(right, x + s->w);
                    placed.push_back({std::move(s), x, y});
                }
            }
            x += advance;
        }
        y += lineSkip;
    }
    if (placed.empty()) return nullptr;
    const int width = std::max(blockWidth, right), height = std::max(y, 1);
    sdl::Ptr<SDL_Surface> block(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!block) throw std::runtime_error("cannot make a picture for a label's text: " + sdl::LastError());
    SDL_FillRect(block.get(), nullptr, SDL_MapRGBA(block->format, 0, 0, 0, 0));
    for (auto& p : placed) {
        // Copy, not blend: runs sit side by side, and blending onto a clear picture would darken
        // the glyphs' soft edges.
        SDL_SetSurfaceBlendMode(p.surface.get(), SDL_BLENDMODE_NONE);
        SDL_Rect to{p.x, p.y, p.surface->w, p.surface->h};
        SDL_BlitSurface(p.surface.get(), nullptr, block.get(), &to);
    }
    return block;
}

}  // namespace engine
