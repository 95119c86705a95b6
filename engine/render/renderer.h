#pragma once
// The render module: draws the scene once a frame (in the render phase) through the main
// camera, into a desktop window or headless into memory, by the same code. It also reads
// frames back as pictures and writes screen captures as PNG files off the main thread.
//
// Set up with SetUpRenderer, which offers these world services:
//   Renderer                      this module
//   Screen                        the frame's size in pixels
//   SpriteFactory                 sprites from pictures made in code
//   automation::ScriptScreenshots the script command `screenshot`
// and registers the Sprite asset loader and the "screen captures" activity source.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/picture.h"
#include "engine/render/changed_area.h"
#include "engine/render/draw_list.h"

struct SDL_Texture;
struct SDL_Window;
struct SDL_Rect;

namespace engine {

class World;
class Scene;
class TypeRegistry;
class Display;
struct Screen;
class TextPictures;
class RasterCache;
class FrameCapture;
class DrawCalls;
class SdlDrawCalls;
struct DrawnFrame;
class Texture;

struct SdlTextureDeleter {
    void operator()(SDL_Texture* t) const;
};

struct RenderSetup {
    bool headless = true;
    int width = 540, height = 960;  // the window (headless: the frame) in pixels
    std::string title;  // the window's, given by the game
};

class Renderer {
public:
    // Opens the window or the offscreen frame; throws std::runtime_error saying what failed.
    Renderer(World& world, const RenderSetup& setup);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the scene (the module's render hook calls this once a frame). A frame whose draw
    // list equals the previous frame's is not drawn again, unless Invalidate() was called; one
    // in which a few things changed is drawn again only in the rectangle that holds them where
    // they were and where they are (the rest of the frame keeps the last frame's pixels).
    void RenderFrame();
    // The next frame is drawn, in full, even if nothing changed (the window was uncovered or
    // resized).
    void Invalidate() { invalid_ = true; }
    // Draw every frame in full, changed or not (benchmarks).
    void SetAlwaysRedraw(bool always) { alwaysRedraw_ = always; }
    // Whether a frame in which little changed is drawn again only where it changed (on unless
    // turned off: benchmarks compare the two).
    void SetPartialRedraw(bool partial) { partialRedraw_ = partial; }
    // For tests: after every frame drawn in part, the same frame is drawn again in full, from
    // the same copies of the art, into a spare frame, and both are handed to `check` (an empty
    // function: off). A frame whose art changed copies between the two draws is not handed.
    using PartialFrameCheck = std::function<void(const Picture& drawnInPart, const Picture& drawnInFull)>;
    void CheckPartialFrames(PartialFrameCheck check) { checkPartial_ = std::move(check); }

    bool headless() const;
    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    std::int64_t framesDrawn() const { return framesDrawn_; }
    std::int64_t framesSkipped() const { return framesSkipped_; }
    // Of the frames drawn, those drawn again only in the part that changed.
    std::int64_t framesDrawnInPart() const { return framesDrawnInPart_; }
    // SVG rasterisations made so far, at every size (each document is rasterised once per size).
    std::int64_t svgRasterisations() const;
    // SVG copies asked for and still being made, counting one more while the last frame drew
    // some art from a copy of another size (its own is asked for in the next frames).
    std::size_t PendingRasterisations() const;
    // Of those, the ones the worker threads are still making (they finish without a frame).
    std::size_t RasterisationsOnWorkers() const;
    // Labels' texts drawn into pictures so far, and of those the ones drawn on the main thread
    // (the rest were drawn ahead on worker threads); tinted copies made on the main thread.
    std::int64_t textsDrawn() const;
    std::int64_t textsDrawnOnMainThread() const;
    std::int64_t tintsMadeOnMainThread() const;
    // Whether art hidden objects will show is still being made ahead (or the last look found some).
    bool MakingArtAhead() const { return hiddenArtLeft_ || RasterisationsOnWorkers() > 0; }
    // What the last frame drew, in order (for tests and diagnostics).
    const std::vector<DrawItem>& lastDrawList() const { return lastItems_; }
    // The calls that put the frame's pixels down go through `calls` from the next frame drawn
    // (nullptr: straight to SDL again). For benchmarks, which put a recorder around them; the
    // caller keeps `calls` alive while it is installed.
    void SetDrawCalls(DrawCalls* calls);
    DrawCalls& drawCalls() const { return *calls_; }

    // The frame rendered last, as a picture of the frame's size (8-bit RGBA, opaque). Meant for
    // end-of-frame routines, which run after this frame was drawn. Empty before the first frame
    // (and after a read that failed, which is logged).
    const Picture& ReadFrame();
    // The same picture, handed over instead of copied (a frame-sized copy costs about a
    // millisecond); a later ReadFrame of the same frame reads it again.
    Picture TakeFrame();

    // Writes this frame, once it is rendered, as a PNG file: a relative path is taken in the
    // game's data folder (the world's DataFolderPath; without one, the current folder). Returns
    // at once; the file appears complete, under its name, some time after the frame ends (it is
    // written under a temporary name and renamed). Failures are logged as errors. `finished`,
    // when given, is told the outcome on the main thread, at the end of a later frame: an empty
    // text once the file is written, else the error.
    using CaptureFinished = std::function<void(const std::string& error)>;
    void CaptureScreenshotToFile(const std::string& path, CaptureFinished finished = {});
    // Captures asked for and not yet written.
    std::size_t PendingCaptures() const;
    // Blocks until every capture asked for so far is written (or failed).
    void WaitForCaptures();
    // Writes the frame rendered last to `path` now and waits for it: for scripts.
    bool SaveFrameNow(const std::filesystem::path& path, std::string& error);

    // The end-of-frame step: hands this frame's captures to the writer (the module's hook).
    void EndOfFrame();

    // For the input module: the window, for its events (nullptr headless), and the frame's
    // drawable pixels per logical window pixel, across and down (window event positions are
    // logical; 1 headless).
    SDL_Window* window() const;
    float pixelRatioX() const;
    float pixelRatioY() const;
    // For the main loop when nothing moves: blocks until the window has an event waiting (left
    // queued for the input module) or `timeoutMs` passed; true when an event is waiting.
    // Headless there are no window events: false at once.
    bool WaitForEvent(int timeoutMs);

private:
    void UpdateFrameSize();
    void EnsureFrameTarget();
    // Has the worker threads rasterise, ahead, the art and labels hidden objects (panels,
    // popups) and objects out of view (a scroll panel's other pages) will draw once shown.
    void MakeHiddenArtAhead(const Scene& scene, const CameraView& view);
    DrawnFrame Drawn() const;
    // The frame's pixels the camera's design area covers (the rest: letterbox bars).
    SDL_Rect DesignArea(const CameraView& view) const;
    // Where and from what each item is drawn: the copies of its art or its text block are
    // made here when they are not yet.
    void Measure(const std::vector<DrawItem>& items, const SDL_Rect& area, std::vector<ItemPixels>& out);
    ItemPixels MeasureItem(const DrawItem& item, const SDL_Rect& area);
    // Draws the items into `target`, in full or (with `parts`) only in those rectangles. False
    // when some art was drawn from another copy than `pixels` says.
    bool Draw(SDL_Texture* target, const std::vector<DrawItem>& items, const std::vector<ItemPixels>& pixels, const SDL_Rect& area,
              Color background, const std::vector<PixelRect>* parts);
    // The items, each clipped to its own clip rectangle within `limit`; `inPart`: those that
    // show nothing there are passed over.
    bool DrawItems(const std::vector<DrawItem>& items, const std::vector<ItemPixels>& pixels, const SDL_Rect& area, const SDL_Rect& limit,
                   bool inPart);
    bool DrawSprite(const DrawItem& item, const ItemPixels& measured);
    void DrawRect(const DrawItem& item);
    void DrawText(const DrawItem& item, const ItemPixels& measured);
    void CheckPartialFrame(const std::vector<DrawItem>& items, const SDL_Rect& area, Color background);
    // Shows the frame in the window; `parts`: only those rectangles changed since the last one.
    void Present(const std::vector<PixelRect>* parts);

    World& world_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<TextPictures> texts_;
    std::unique_ptr<RasterCache> rasters_;
    bool standInShown_ = false;
    // The first look is some frames in: start-up's own art comes first, and a run of a frame or
    // two (a script, a start-up measure) makes nothing it does not show.
    bool hiddenArtLeft_ = false;  // the last look found hidden art to make
    std::int64_t framesSinceHiddenLook_ = 0;  // the last frame drawn drew some art from a copy of another size
    std::unique_ptr<SDL_Texture, SdlTextureDeleter> frame_;  // every frame is drawn here, then shown
    std::unique_ptr<SDL_Texture, SdlTextureDeleter> white_;  // 1 x 1, for plain rectangles
    Screen& screen_;
    int frameWidth_ = 0, frameHeight_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    bool invalid_ = true;   // the next frame is drawn in full
    bool redraw_ = false;   // the next frame is drawn, where it changed
    bool alwaysRedraw_ = false;
    bool partialRedraw_ = true;
    bool windowKeepsPixels_ = false;  // the window's pixels stay between presents (software)
    PartialFrameCheck checkPartial_;
    std::unique_ptr<SDL_Texture, SdlTextureDeleter> checkFrame_;  // the spare frame of CheckPartialFrames
    std::vector<DrawItem> lastItems_;
    std::vector<DrawItem> nextItems_;  // the list being built, kept for its capacity
    std::vector<ItemPixels> lastPixels_, nextPixels_;  // how each item of those lists is drawn
    std::vector<PixelRect> parts_;  // what the frame drawn last changed (kept for its capacity)
    std::vector<SDL_Rect> windowRects_;  // the same, for the window
    std::vector<DrawItem> hiddenItems_;  // what every object would draw, hidden or out of view, kept for its capacity
    CameraView lastView_;
    Color lastBackground_{0, 0, 0, 1};
    std::int64_t framesDrawn_ = 0, framesSkipped_ = 0, framesDrawnInPart_ = 0;
    std::unique_ptr<SdlDrawCalls> sdlCalls_;
    DrawCalls* calls_;
    std::unique_ptr<FrameCapture> capture_;
};

// SpriteRenderer and Camera.
void RegisterRenderTypes(TypeRegistry& types);
// Adds the module to the world (see the top of this file).
Renderer& SetUpRenderer(World& world, const RenderSetup& setup);

}  // namespace engine
