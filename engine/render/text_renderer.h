#pragma once
// Labels' text: DejaVu Sans (regular and bold) at any pixel size, laid out in lines and
// drawn into a picture with each rich-text run in its colour. Internal to the renderer.
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/core/math.h"
#include "engine/render/sdl_handles.h"
#include "engine/render/text_style.h"

namespace engine {


// Fonts for one thread at a time: a thread that draws text has a library of its own.
class FontLibrary {
public:
    static constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    // Throws std::runtime_error when SDL_ttf or the font files are missing.
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The font at that size (clamped to 1..1000 pixels), opened on first use.
    TTF_Font& Get(bool bold, int pixelSize);

private:
    std::map<std::pair<bool, int>, sdl::Ptr<TTF_Font>> fonts_;
    // SDL_ttf's start and stop, and opening and closing a font, change the one FreeType
    // library all fonts share: one thread at a time, whichever library it is for.
    static std::mutex freeTypeMutex_;
};

// The text laid out and drawn (32-bit with alpha, straight), as wide as its longest line
// and as high as its lines; nullptr when nothing would show.
sdl::Ptr<SDL_Surface> RenderTextBlock(FontLibrary& fonts, const TextStyle& style);

}  // namespace engine
