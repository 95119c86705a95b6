#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/automation/script_input.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/render/camera.h"
#include "engine/render/display.h"
#include "engine/render/gpu_copies.h"
#include "engine/render/screen.h"
#include "engine/render/sprite_making.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/render/texture.h"
#include "engine/widgets/grid_layout.h"

namespace engine {

void SdlTextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

namespace {

// GPU copies and text pictures unused for this many drawn frames are dropped.
constexpr std::uint64_t kKeepUnused = 600;
// SVG rasterisations kept per texture (one per size it is drawn at).
constexpr std::size_t kRastersPerSvg = 3;
constexpr int kMaxRasterSide = 4096;

struct TextStyleHash {
    std::size_t operator()(const TextStyle& s) const {
        std::size_t h = std::hash<std::string>()(s.text);
        for (std::uint64_t v : {std::uint64_t(s.pixelSize), std::uint64_t(s.wrapWidth), std::uint64_t(s.align), std::uint64_t(s.bold),
                                std::uint64_t(s.richText), std::uint64_t(s.rgba)})
            h = (h ^ v) * 1099511628211ull;
        return h;
    }
};

Screen& ScreenOf(World& world) {
    if (Screen* s = world.Find<Screen>()) return *s;
    return world.Provide(std::make_unique<Screen>());
}

Uint8 Channel(std::uint32_t rgba, int shift) { return static_cast<Uint8>((rgba >> shift) & 0xff); }

void Tint(SDL_Texture* t, std::uint32_t rgba) {
    SDL_SetTextureColorMod(t, Channel(rgba, 24), Channel(rgba, 16), Channel(rgba, 8));
    SDL_SetTextureAlphaMod(t, Channel(rgba, 0));
}

sdl::Ptr<SDL_Texture> Upload(SDL_Renderer* r, SDL_Surface* surface) {
    sdl::Ptr<SDL_Texture> t(SDL_CreateTextureFromSurface(r, surface));
    if (t) {
        SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeLinear);
    }
    return t;
}

void Copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, float angle, const SDL_FPoint* centre,
          SDL_RendererFlip flip) {
    if (angle == 0 && flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(r, t, src, &dst);
    else
        SDL_RenderCopyExF(r, t, src, &dst, angle, centre, flip);
}

class RendererScreenshots : public automation::ScriptScreenshots {
public:
    explicit RendererScreenshots(Renderer& r) : renderer_(r) {}
    bool SaveFrame(const std::string& path, std::string& error) override { return renderer_.SaveFrameNow(path, error); }

private:
    Renderer& renderer_;
};

}  // namespace

struct TextEntry {
    bool made = false;
    sdl::Ptr<SDL_Texture> texture;  // null: nothing to show
    int width = 0, height = 0;
    std::uint64_t lastUsed = 0;
};

struct TextCache {
    std::unordered_map<TextStyle, TextEntry, TextStyleHash> entries;
};

Renderer::Renderer(World& world, const RenderSetup& setup)
    : world_(world),
      display_(std::make_unique<Display>(setup.headless, setup.width, setup.height, setup.title)),
      fonts_(std::make_unique<FontLibrary>()),
      texts_(std::make_unique<TextCache>()),
      screen_(ScreenOf(world)),
      writer_([this](const std::string& message) {
          std::lock_guard lock(errorsMutex_);
          captureErrors_.push_back(message);
      }) {
    white_.reset(SDL_CreateTexture(display_->renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1));
    if (!white_) throw std::runtime_error("cannot make the renderer's plain texture: " + sdl::LastError());
    const Uint32 white = 0xffffffff;
    SDL_UpdateTexture(white_.get(), nullptr, &white, 4);
    SDL_SetTextureBlendMode(white_.get(), SDL_BLENDMODE_BLEND);
    UpdateFrameSize();
    world_.log().Info("renderer: " + display_->Describe() + ", " + std::to_string(frameWidth_) + "x" + std::to_string(frameHeight_));
}

Renderer::~Renderer() = default;

bool Renderer::headless() const { return display_->headless(); }
SDL_Window* Renderer::window() const { return display_->headless() ? nullptr : display_->window(); }

void Renderer::UpdateFrameSize() {
    int w = 0, h = 0;
    display_->OutputSize(w, h);
    if (w == frameWidth_ && h == frameHeight_) return;
    frameWidth_ = w;
    frameHeight_ = h;
    screen_.width = w;
    screen_.height = h;
    invalid_ = true;
}

void Renderer::EnsureFrameTarget() {
    if (frame_ && targetWidth_ == frameWidth_ && targetHeight_ == frameHeight_) return;
    frame_.reset(SDL_CreateTexture(display_->renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, frameWidth_, frameHeight_));
    if (!frame_)
        throw std::runtime_error("cannot make a " + std::to_string(frameWidth_) + "x" + std::to_string(frameHeight_) +
                                 " frame to draw into: " + sdl::LastError());
    targetWidth_ = frameWidth_;
    targetHeight_ = frameHeight_;
}

void Renderer::RenderFrame() {
    UpdateFrameSize();
    Scene* scene = world_.scene();
    if (scene) ArrangeLayouts(*scene);
    const Camera* camera = Camera::Main(world_);
    const CameraView view = ViewOf(camera, frameWidth_, frameHeight_);
    const Color background = camera ? camera->background : Color{0, 0, 0, 1};
    std::vector<DrawItem> items = scene ? BuildDrawList(*scene, view) : std::vector<DrawItem>{};
    if (!invalid_ && !alwaysRedraw_ && frame_ && view == lastView_ && background == lastBackground_ && items == lastItems_) {
        ++framesSkipped_;
        return;
    }
    Draw(items, view, background);
    lastItems_ = std::move(items);
    lastView_ = view;
    lastBackground_ = background;
    invalid_ = false;
    ++framesDrawn_;
    Present();
}

void Renderer::Draw(const std::vector<DrawItem>& items, const CameraView& view, Color background) {
    SDL_Renderer* r = display_->renderer();
    EnsureFrameTarget();
    SDL_SetRenderTarget(r, frame_.get());
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    // The letterbox bars, then the design area in the camera's background colour.
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const SDL_Rect area{static_cast<int>(std::lround(view.ViewportX())),
                        static_cast<int>(std::lround(static_cast<float>(view.frameHeight) - view.ViewportY() - view.ViewportHeight())),
                        static_cast<int>(std::lround(view.ViewportWidth())), static_cast<int>(std::lround(view.ViewportHeight()))};
    const std::uint32_t bg = PackColor(background);
    SDL_SetRenderDrawColor(r, Channel(bg, 24), Channel(bg, 16), Channel(bg, 8), 255);
    SDL_RenderFillRect(r, &area);
    SDL_RenderSetClipRect(r, &area);
    ++useClock_;
    for (const DrawItem& item : items) {
        switch (item.kind) {
            case DrawItem::Kind::Sprite: DrawSprite(item); break;
            case DrawItem::Kind::Rect: DrawRect(item); break;
            case DrawItem::Kind::Text: DrawText(item); break;
        }
    }
    SDL_RenderSetClipRect(r, nullptr);
    if (useClock_ % 64 == 0)
        std::erase_if(texts_->entries, [this](const auto& e) { return e.second.lastUsed + kKeepUnused < useClock_; });
}

SDL_Texture* Renderer::RasterFor(Texture& t, float pixelsPerTexelX, float pixelsPerTexelY, float& rasterScale) {
    GpuCopies& g = t.gpu();
    g.ForgetIfStale(display_->token());
    g.device = display_->token();
    if (g.failed || t.Width() <= 0 || t.Height() <= 0) return nullptr;
    SDL_Renderer* r = display_->renderer();
    if (!t.IsVector()) {
        rasterScale = 1;
        if (g.rasters.empty() || g.rasters[0].version != t.version()) {
            g.rasters.clear();
            const Picture& p = t.picture();
            sdl::Ptr<SDL_Texture> tex(SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, p.Width(), p.Height()));
            if (!tex || SDL_UpdateTexture(tex.get(), nullptr, p.Data(), static_cast<int>(p.Stride())) != 0) {
                g.failed = true;
                world_.log().Error("cannot draw a " + std::to_string(p.Width()) + "x" + std::to_string(p.Height()) +
                                   " picture: " + sdl::LastError());
                return nullptr;
            }
            SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
            g.rasters.push_back({std::move(tex), p.Width(), p.Height(), t.version(), useClock_, 0});
        }
        g.rasters[0].lastUsed = useClock_;
        return g.rasters[0].texture.get();
    }
    // An SVG: rasterised at the size it is drawn, in steps of a quarter octave so that small
    // changes of size reuse a copy; the step rounds up, so the copy is never enlarged.
    const float wanted = std::max({pixelsPerTexelX, pixelsPerTexelY, 1e-3f});
    float scale = std::exp2(std::ceil(std::log2(wanted) * 4 - 1e-3f) / 4);
    const float longest = static_cast<float>(std::max(t.Width(), t.Height()));
    scale = std::min(scale, kMaxRasterSide / longest);
    const int key = std::max(1, static_cast<int>(std::ceil(static_cast<float>(t.Width()) * scale - 1e-3f)));
    for (auto& raster : g.rasters)
        if (raster.key == key && raster.version == t.version()) {
            raster.lastUsed = useClock_;
            rasterScale = static_cast<float>(raster.width) / static_cast<float>(t.Width());
            return raster.texture.get();
        }
    const std::string& doc = t.svgDocument();
    sdl::Ptr<SDL_RWops> rw(SDL_RWFromConstMem(doc.data(), static_cast<int>(doc.size())));
    sdl::Ptr<SDL_Surface> surface(rw ? IMG_LoadSizedSVG_RW(rw.get(), key, 0) : nullptr);
    sdl::Ptr<SDL_Texture> tex(surface ? Upload(r, surface.get()) : nullptr);
    if (!tex) {
        g.failed = true;
        world_.log().Error("cannot draw an SVG picture at " + std::to_string(key) + " pixels wide: " + sdl::LastError());
        return nullptr;
    }
    if (g.rasters.size() >= kRastersPerSvg)
        g.rasters.erase(std::min_element(g.rasters.begin(), g.rasters.end(), [](auto& a, auto& b) { return a.lastUsed < b.lastUsed; }));
    g.rasters.push_back({std::move(tex), surface->w, surface->h, t.version(), useClock_, key});
    rasterScale = static_cast<float>(surface->w) / static_cast<float>(t.Width());
    return g.rasters.back().texture.get();
}

void Renderer::DrawSprite(const DrawItem& item) {
    Texture& t = *item.texture;
    float k = 1;
    SDL_Texture* tex = RasterFor(t, item.w / item.srcW, item.h / item.srcH, k);
    if (!tex) return;
    const bool whole = item.srcX == 0 && item.srcY == 0 && item.srcW == static_cast<float>(t.Width()) &&
                       item.srcH == static_cast<float>(t.Height());
    const SDL_Rect src{static_cast<int>(std::lround(item.srcX * k)), static_cast<int>(std::lround(item.srcY * k)),
                       static_cast<int>(std::lround(item.srcW * k)), static_cast<int>(std::lround(item.srcH * k))};
    Tint(tex, item.rgba);
    const SDL_FRect dst{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
    Copy(display_->renderer(), tex, whole ? nullptr : &src, dst, item.angle, nullptr, item.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

void Renderer::DrawRect(const DrawItem& item) {
    Tint(white_.get(), item.rgba);
    const SDL_FRect dst{item.cx - item.w / 2, item.cy - item.h / 2, item.w, item.h};
    Copy(display_->renderer(), white_.get(), nullptr, dst, item.angle, nullptr, SDL_FLIP_NONE);
}

void Renderer::DrawText(const DrawItem& item) {
    TextEntry& e = texts_->entries[item.text];
    e.lastUsed = useClock_;
    if (!e.made) {
        e.made = true;
        sdl::Ptr<SDL_Surface> block = RenderTextBlock(*fonts_, item.text);
        if (block) {
            e.texture = Upload(display_->renderer(), block.get());
            e.width = block->w;
            e.height = block->h;
        }
    }
    if (!e.texture) return;
    const float bw = static_cast<float>(e.width), bh = static_cast<float>(e.height);
    const float left = item.text.align == Label::Align::Left    ? item.cx - item.w / 2
                       : item.text.align == Label::Align::Right ? item.cx + item.w / 2 - bw
                                                                : item.cx - bw / 2;
    // Whole pixels keep the glyphs sharp.
    const SDL_FRect dst{std::round(left), std::round(item.cy - bh / 2), bw, bh};
    const SDL_FPoint centre{item.cx - dst.x, item.cy - dst.y};
    Copy(display_->renderer(), e.texture.get(), nullptr, dst, item.angle, &centre, SDL_FLIP_NONE);
}

void Renderer::Present() {
    if (display_->headless()) return;
    SDL_Renderer* r = display_->renderer();
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, frame_.get(), nullptr, nullptr);
    SDL_RenderPresent(r);
}

const Picture& Renderer::ReadFrame() {
    if (!frame_ || readBackOf_ == framesDrawn_) return readBack_;
    Picture p(targetWidth_, targetHeight_);
    SDL_Renderer* r = display_->renderer();
    SDL_SetRenderTarget(r, frame_.get());
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, p.Data(), static_cast<int>(p.Stride())) != 0) {
        world_.log().Error("cannot read the rendered frame back: " + sdl::LastError());
        return readBack_;
    }
    readBack_ = std::move(p);
    readBackOf_ = framesDrawn_;
    return readBack_;
}

std::filesystem::path Renderer::CapturePath(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_relative())
        if (const DataFolderPath* data = world_.Find<DataFolderPath>()) return data->path / p;
    return p;
}

void Renderer::CaptureScreenshotToFile(const std::string& path) {
    if (path.empty()) {
        world_.log().Error("screen capture: no file name given; name the PNG file to write");
        return;
    }
    captureRequests_.push_back(CapturePath(path));
}

std::size_t Renderer::PendingCaptures() const { return captureRequests_.size() + writer_.Pending(); }

void Renderer::WaitForCaptures() {
    writer_.WaitIdle();
    ReportCaptureErrors();
}

void Renderer::EndOfFrame() {
    ReportCaptureErrors();
    if (captureRequests_.empty()) return;
    const Picture& frame = ReadFrame();
    std::vector<std::filesystem::path> requests;
    requests.swap(captureRequests_);
    if (frame.Empty()) {
        for (auto& p : requests) world_.log().Error("screen capture " + p.string() + ": no frame has been drawn yet");
        return;
    }
    for (auto& p : requests) writer_.Write(frame, p);
}

bool Renderer::SaveFrameNow(const std::filesystem::path& path, std::string& error) {
    const Picture& frame = ReadFrame();
    if (frame.Empty()) {
        error = "no frame has been drawn yet";
        return false;
    }
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        error = "the folder " + folder.string() + " does not exist; create it first";
        return false;
    }
    writer_.Write(frame, path);
    writer_.WaitIdle();
    std::lock_guard lock(errorsMutex_);
    const std::string name = path.string();
    for (auto it = captureErrors_.begin(); it != captureErrors_.end(); ++it)
        if (it->find(name) != std::string::npos) {
            error = *it;
            captureErrors_.erase(it);
            return false;
        }
    return true;
}

void Renderer::ReportCaptureErrors() {
    std::vector<std::string> errors;
    {
        std::lock_guard lock(errorsMutex_);
        errors.swap(captureErrors_);
    }
    for (auto& e : errors) world_.log().Error(e);
}

void RegisterRenderTypes(TypeRegistry& types) {
    types.Register<SpriteRenderer>();
    types.Register<Camera>();
}

Renderer& SetUpRenderer(World& world, const RenderSetup& setup) {
    RegisterSpriteLoader(world.assets());
    Renderer& r = world.Provide(std::make_unique<Renderer>(world, setup));
    world.Provide<SpriteFactory>(std::make_unique<PictureSpriteFactory>());
    world.Provide<automation::ScriptScreenshots>(std::make_unique<RendererScreenshots>(r));
    world.AddHook(Phase::Render, [&r] { r.RenderFrame(); });
    world.AddHook(Phase::EndOfFrame, [&r] { r.EndOfFrame(); });
    if (Activity* activity = world.Find<Activity>()) activity->AddSource("screen captures", [&r] { return r.PendingCaptures(); });
    return r;
}

}  // namespace engine
