// svg_preview: looks at the game's SVG art the way the game draws it.
//
// Every picture is rasterised with SDL2_image's IMG_LoadSizedSVG_RW at the exact pixel size it is
// drawn at (the game does the same, so what you see here is what the player sees), then composed
// on a software renderer and written out as a PNG.
//
//   svg_preview sheet OUT.png [--cell N] [--cols N] [--bg RRGGBB] FILE...
//       contact sheet: each SVG fitted into an NxN cell (aspect kept) over a checkerboard;
//       PNG files (earlier previews) are fitted in too, so several poses can be compared
//   svg_preview still LAYOUT.json OUT.png [--bg FILE] [--parts N] [--no-outline] [--scale S] [--crop X:Y:W:H]
//       the still character: the outline plus the first N of the ten parts at their slots
//   svg_preview rig LAYOUT.json OUT.png [--bg FILE] [--wear cat=i,...] [--rot bone=deg,...]
//       [--move bone=dx:dy,...] [--size bone=sx:sy,...] [--pivots] [--scale S] [--crop X:Y:W:H]
//       the living character in its rest pose wearing the default outfit plus the listed items
//       (cat = shirt, cap, sunglass, hands, eyebrows, necklace; i = 0..4, or -1 for none);
//       --rot/--move/--size bend bones to check that the pivots sit where they should
//   svg_preview place OUT.png [--root DIR] [--bg FILE] [--scale S] FILE@X,Y,W,H...
//       a screen mock-up: each picture centred at world (X, Y), drawn W x H (0 = keep aspect)
//   svg_preview bounds FILE...
//       where each SVG's ink really lies, flagging drawings that spill past their viewBox
//   svg_preview check LAYOUT.json [FILE...]
//       loads every picture the layout names at its drawn size, checks the sizes against the
//       files' viewBox, and lints the given SVG files for features the renderer ignores
//
// Build (one line): g++ -std=c++20 tools/svg_preview.cpp $(pkg-config --cflags --libs sdl2 SDL2_image)
//   -o /tmp/svg_preview
// Layout paths are relative to the folder holding layout.json (assets/art/).

#include <SDL.h>
#include <SDL_image.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kScreenW = 1080;
constexpr int kScreenH = 1920;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

// Keeps SDL and SDL_image initialised for the life of the program.
class SdlSession {
 public:
  SdlSession() {
    if (SDL_Init(0) != 0) throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
    IMG_Init(IMG_INIT_PNG);
  }
  ~SdlSession() {
    IMG_Quit();
    SDL_Quit();
  }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string() + ": check the path");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Rasterises an SVG at exactly w x h pixels, as the game does.
SurfacePtr LoadSvg(const fs::path& path, int w, int h) {
  const std::string text = ReadFile(path);
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  if (rw == nullptr) throw std::runtime_error("SDL_RWFromConstMem failed for " + path.string());
  SurfacePtr s(IMG_LoadSizedSVG_RW(rw, w, h));
  SDL_RWclose(rw);
  if (!s) {
    throw std::runtime_error("SDL_image could not render " + path.string() + ": " + IMG_GetError());
  }
  return s;
}

// The viewBox of an SVG file (x, y, w, h), if it has one.
std::optional<SDL_FRect> ViewBoxOf(const fs::path& path) {
  static const std::regex re(R"(viewBox\s*=\s*\"\s*([-0-9.]+)[\s,]+([-0-9.]+)[\s,]+([-0-9.]+)[\s,]+([-0-9.]+)\s*\")");
  const std::string text = ReadFile(path);
  std::smatch m;
  if (!std::regex_search(text, m, re)) return std::nullopt;
  return SDL_FRect{std::stof(m[1]), std::stof(m[2]), std::stof(m[3]), std::stof(m[4])};
}

// A software canvas the size of the (scaled) portrait screen, or any size for sheets.
class Canvas {
 public:
  Canvas(int w, int h) {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface_) throw std::runtime_error(std::string("cannot create canvas: ") + SDL_GetError());
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (!renderer_) throw std::runtime_error(std::string("cannot create renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
  }

  SDL_Renderer* Renderer() const { return renderer_.get(); }
  int W() const { return surface_->w; }
  int H() const { return surface_->h; }

  void Fill(Uint8 r, Uint8 g, Uint8 b) {
    SDL_SetRenderDrawColor(renderer_.get(), r, g, b, 255);
    SDL_RenderClear(renderer_.get());
  }

  void Checkerboard(int cell) {
    for (int y = 0; y < H(); y += cell) {
      for (int x = 0; x < W(); x += cell) {
        const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
        const Uint8 v = dark ? 205 : 235;
        SDL_SetRenderDrawColor(renderer_.get(), v, v, v, 255);
        SDL_Rect r{x, y, cell, cell};
        SDL_RenderFillRect(renderer_.get(), &r);
      }
    }
  }

  // Draws a picture of size (w, h) centred at (cx, cy) in canvas pixels, turned clockwise by
  // `angle` degrees about its centre.
  void Draw(const fs::path& file, float cx, float cy, float w, float h, double angle) {
    const int iw = std::max(1, static_cast<int>(std::lround(std::fabs(w))));
    const int ih = std::max(1, static_cast<int>(std::lround(std::fabs(h))));
    SurfacePtr s = LoadSvg(file, iw, ih);
    TexturePtr t(SDL_CreateTextureFromSurface(renderer_.get(), s.get()));
    if (!t) throw std::runtime_error("cannot make a texture of " + file.string() + ": " + SDL_GetError());
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeLinear);  // smooth edges on turned pieces
    const SDL_FRect dst{cx - iw / 2.0f, cy - ih / 2.0f, static_cast<float>(iw), static_cast<float>(ih)};
    int flip = SDL_FLIP_NONE;
    if (w < 0) flip |= SDL_FLIP_HORIZONTAL;
    if (h < 0) flip |= SDL_FLIP_VERTICAL;
    SDL_RenderCopyExF(renderer_.get(), t.get(), nullptr, &dst, angle, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  }

  // Draws a PNG (an earlier preview) scaled into the w x h box centred at (cx, cy).
  void DrawPng(const fs::path& file, float cx, float cy, float w, float h) {
    SurfacePtr s(IMG_Load(file.string().c_str()));
    if (!s) throw std::runtime_error("cannot load " + file.string() + ": " + IMG_GetError());
    const float k = std::min(w / s->w, h / s->h);
    TexturePtr t(SDL_CreateTextureFromSurface(renderer_.get(), s.get()));
    if (!t) throw std::runtime_error("cannot make a texture of " + file.string() + ": " + SDL_GetError());
    const SDL_FRect dst{cx - s->w * k / 2, cy - s->h * k / 2, s->w * k, s->h * k};
    SDL_RenderCopyF(renderer_.get(), t.get(), nullptr, &dst);
  }

  void Marker(float x, float y, Uint8 r, Uint8 g, Uint8 b) {
    SDL_SetRenderDrawColor(renderer_.get(), r, g, b, 255);
    SDL_RenderDrawLineF(renderer_.get(), x - 10, y, x + 10, y);
    SDL_RenderDrawLineF(renderer_.get(), x, y - 10, x, y + 10);
    SDL_FRect box{x - 3, y - 3, 6, 6};
    SDL_RenderFillRectF(renderer_.get(), &box);
  }

  // Writes the canvas, or only the `crop` rectangle of it, as a PNG.
  void Save(const std::string& out, const std::optional<SDL_Rect>& crop = std::nullopt) {
    SDL_RenderPresent(renderer_.get());
    SDL_Surface* what = surface_.get();
    SurfacePtr part;
    if (crop) {
      part.reset(SDL_CreateRGBSurfaceWithFormat(0, crop->w, crop->h, 32, SDL_PIXELFORMAT_RGBA32));
      if (!part) throw std::runtime_error(std::string("cannot crop: ") + SDL_GetError());
      SDL_Rect src = *crop;
      SDL_SetSurfaceBlendMode(surface_.get(), SDL_BLENDMODE_NONE);
      SDL_BlitSurface(surface_.get(), &src, part.get(), nullptr);
      what = part.get();
    }
    if (IMG_SavePNG(what, out.c_str()) != 0) {
      throw std::runtime_error("cannot write " + out + ": " + IMG_GetError());
    }
  }

 private:
  SurfacePtr surface_;
  RendererPtr renderer_;
};

// Command-line options after the positional arguments: "--name value" pairs and bare flags.
struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> named;
  bool Has(const std::string& k) const { return named.count(k) != 0; }
  std::string Get(const std::string& k, const std::string& fallback) const {
    auto it = named.find(k);
    return it == named.end() ? fallback : it->second;
  }
};

Options ParseOptions(int argc, char** argv, int first) {
  static const std::vector<std::string> flags = {"--pivots", "--no-outline"};
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0) {
      if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
        o.named[a] = "1";
      } else if (i + 1 < argc) {
        o.named[a] = argv[++i];
      } else {
        throw std::runtime_error("option " + a + " needs a value");
      }
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// "a=1,b=2" -> {a: "1", b: "2"}
std::map<std::string, std::string> ParsePairs(const std::string& text) {
  std::map<std::string, std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (item.empty()) continue;
    const auto eq = item.find('=');
    if (eq == std::string::npos) throw std::runtime_error("expected name=value, got '" + item + "'");
    out[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return out;
}

std::pair<float, float> ParseXY(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) throw std::runtime_error("expected X:Y, got '" + text + "'");
  return {std::stof(text.substr(0, colon)), std::stof(text.substr(colon + 1))};
}

// "--crop X:Y:W:H" in canvas pixels, or nothing.
std::optional<SDL_Rect> ParseCrop(const std::string& text) {
  if (text.empty()) return std::nullopt;
  SDL_Rect r{};
  if (std::sscanf(text.c_str(), "%d:%d:%d:%d", &r.x, &r.y, &r.w, &r.h) != 4 || r.w <= 0 || r.h <= 0) {
    throw std::runtime_error("--crop wants X:Y:W:H in output pixels, got '" + text + "'");
  }
  return r;
}

Json LoadLayout(const fs::path& path) {
  try {
    return Json::parse(ReadFile(path));
  } catch (const Json::exception& e) {
    throw std::runtime_error(path.string() + " is not valid JSON: " + e.what());
  }
}

// World (design pixels, origin at the screen centre, y up) to canvas pixels.
struct ScreenMap {
  float scale = 1.0f;
  float X(float wx) const { return (kScreenW / 2.0f + wx) * scale; }
  float Y(float wy) const { return (kScreenH / 2.0f - wy) * scale; }
};

void DrawBackground(Canvas& c, const Options& o, const fs::path& root, const ScreenMap& m) {
  if (o.Has("--bg")) {
    fs::path bg = o.Get("--bg", "");
    if (!fs::exists(bg)) bg = root / bg;
    c.Draw(bg, c.W() / 2.0f, c.H() / 2.0f, kScreenW * m.scale, kScreenH * m.scale, 0);
  } else {
    c.Fill(250, 246, 240);
  }
}

// ---- sheet -------------------------------------------------------------------------------------

int Sheet(const Options& o) {
  if (o.positional.size() < 2) throw std::runtime_error("sheet needs OUT.png and at least one SVG");
  const int cell = std::stoi(o.Get("--cell", "200"));
  const int pad = 12;
  const int n = static_cast<int>(o.positional.size()) - 1;
  const int cols = std::stoi(o.Get("--cols", std::to_string(std::min(n, 6))));
  const int rows = (n + cols - 1) / cols;
  Canvas c(cols * (cell + pad) + pad, rows * (cell + pad) + pad);
  if (o.Has("--bg")) {
    const unsigned v = std::stoul(o.Get("--bg", "ffffff"), nullptr, 16);
    c.Fill((v >> 16) & 255, (v >> 8) & 255, v & 255);
  } else {
    c.Checkerboard(16);
  }
  for (int i = 0; i < n; ++i) {
    const fs::path file = o.positional[i + 1];
    const int col = i % cols, row = i / cols;
    const float cx = pad + col * (cell + pad) + cell / 2.0f;
    const float cy = pad + row * (cell + pad) + cell / 2.0f;
    std::printf("cell %d (row %d, col %d): %s\n", i, row, col, file.string().c_str());
    if (file.extension() == ".png") {
      c.DrawPng(file, cx, cy, cell, cell);
      continue;
    }
    float aspect = 1.0f;
    if (auto vb = ViewBoxOf(file)) aspect = vb->w / vb->h;
    float w = cell, h = cell;
    if (aspect >= 1) h = cell / aspect; else w = cell * aspect;
    c.Draw(file, cx, cy, w, h, 0);
  }
  c.Save(o.positional[0]);
  return 0;
}

// ---- still -------------------------------------------------------------------------------------

void DrawEntry(Canvas& c, const fs::path& root, const ScreenMap& m, const Json& e) {
  c.Draw(root / e.at("file").get<std::string>(), m.X(e.at("x").get<float>()), m.Y(e.at("y").get<float>()),
         e.at("w").get<float>() * m.scale, e.at("h").get<float>() * m.scale, 0);
}

int Still(const Options& o) {
  if (o.positional.size() != 2) throw std::runtime_error("still needs LAYOUT.json and OUT.png");
  const fs::path layoutPath = o.positional[0];
  const fs::path root = layoutPath.parent_path();
  const Json layout = LoadLayout(layoutPath);
  ScreenMap m{std::stof(o.Get("--scale", "0.5"))};
  Canvas c(static_cast<int>(kScreenW * m.scale), static_cast<int>(kScreenH * m.scale));
  DrawBackground(c, o, root, m);
  const Json& still = layout.at("still");
  if (!o.Has("--no-outline")) DrawEntry(c, root, m, still.at("outline"));
  // Parts are placed in body-part order, but drawn in their z order.
  const int count = std::stoi(o.Get("--parts", "10"));
  std::vector<Json> parts;
  for (const auto& p : still.at("parts")) {
    if (static_cast<int>(parts.size()) >= count) break;
    parts.push_back(p);
  }
  std::stable_sort(parts.begin(), parts.end(),
                   [](const Json& a, const Json& b) { return a.at("z").get<int>() < b.at("z").get<int>(); });
  for (const auto& p : parts) DrawEntry(c, root, m, p);
  c.Save(o.positional[1], ParseCrop(o.Get("--crop", "")));
  return 0;
}

// ---- place -------------------------------------------------------------------------------------

// Free composition for screen mock-ups: FILE@X,Y,W,H places a picture centred at world (X, Y)
// drawn W x H (W or H 0: keep the viewBox aspect from the other one). Later ones draw on top.
int Place(const Options& o) {
  if (o.positional.empty()) throw std::runtime_error("place needs OUT.png");
  ScreenMap m{std::stof(o.Get("--scale", "0.5"))};
  Canvas c(static_cast<int>(kScreenW * m.scale), static_cast<int>(kScreenH * m.scale));
  const fs::path root = o.Get("--root", ".");
  DrawBackground(c, o, root, m);
  for (size_t i = 1; i < o.positional.size(); ++i) {
    const std::string& item = o.positional[i];
    const auto at = item.rfind('@');
    float x = 0, y = 0, w = 0, h = 0;
    if (at == std::string::npos || std::sscanf(item.c_str() + at + 1, "%f,%f,%f,%f", &x, &y, &w, &h) != 4) {
      throw std::runtime_error("place wants FILE@X,Y,W,H, got '" + item + "'");
    }
    fs::path file = item.substr(0, at);
    if (!fs::exists(file)) file = root / file;
    if (w <= 0 || h <= 0) {
      auto vb = ViewBoxOf(file);
      if (!vb) throw std::runtime_error(file.string() + " has no viewBox to take the aspect from");
      if (w <= 0) w = h * vb->w / vb->h;
      if (h <= 0) h = w * vb->h / vb->w;
    }
    c.Draw(file, m.X(x), m.Y(y), w * m.scale, h * m.scale, 0);
  }
  c.Save(o.positional[0], ParseCrop(o.Get("--crop", "")));
  return 0;
}

// ---- rig ---------------------------------------------------------------------------------------

// A 2D affine transform: world = [a b; c d] * local + [tx ty].
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Affine operator*(const Affine& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
            a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
  }
  std::pair<float, float> Apply(float x, float y) const { return {a * x + b * y + tx, c * x + d * y + ty}; }
  static Affine Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Affine Rotate(float deg) {
    const float r = deg * static_cast<float>(M_PI) / 180.0f;
    return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0, 0};
  }
  static Affine Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
};

struct BonePose {
  Affine world;
  float angle = 0;  // accumulated rotation, degrees counter-clockwise (world is y up)
  float sx = 1, sy = 1;
};

struct Piece {
  std::string file;
  std::string bone;
  float x = 0, y = 0, w = 0, h = 0;
  int z = 0;
};

int Rig(const Options& o) {
  if (o.positional.size() != 2) throw std::runtime_error("rig needs LAYOUT.json and OUT.png");
  const fs::path layoutPath = o.positional[0];
  const fs::path root = layoutPath.parent_path();
  const Json layout = LoadLayout(layoutPath);
  const Json& rig = layout.at("rig");
  ScreenMap m{std::stof(o.Get("--scale", "0.5"))};

  const auto rot = ParsePairs(o.Get("--rot", ""));
  const auto move = ParsePairs(o.Get("--move", ""));
  const auto size = ParsePairs(o.Get("--size", ""));

  // Bones are listed parents first, so one pass resolves the hierarchy.
  std::map<std::string, BonePose> poses;
  const float originX = rig.at("origin").at("x").get<float>();
  const float originY = rig.at("origin").at("y").get<float>();
  std::vector<Piece> pieces;
  for (const auto& bone : rig.at("bones")) {
    const std::string name = bone.at("name").get<std::string>();
    const std::string parent = bone.at("parent").is_null() ? "" : bone.at("parent").get<std::string>();
    BonePose base;
    base.world = Affine::Translate(originX, originY);
    if (!parent.empty()) {
      auto it = poses.find(parent);
      if (it == poses.end()) throw std::runtime_error("bone " + name + " names parent " + parent + " before it is defined");
      base = it->second;
    }
    float px = bone.at("pivot").at("x").get<float>();
    float py = bone.at("pivot").at("y").get<float>();
    if (move.count(name)) {
      auto [dx, dy] = ParseXY(move.at(name));
      px += dx;
      py += dy;
    }
    const float deg = rot.count(name) ? std::stof(rot.at(name)) : 0.0f;
    float sx = 1, sy = 1;
    if (size.count(name)) std::tie(sx, sy) = ParseXY(size.at(name));
    BonePose p;
    p.world = base.world * Affine::Translate(px, py) * Affine::Rotate(deg) * Affine::Scale(sx, sy);
    p.angle = base.angle + deg;
    p.sx = base.sx * sx;
    p.sy = base.sy * sy;
    poses[name] = p;
    for (const auto& pc : bone.value("pieces", Json::array())) {
      pieces.push_back({pc.at("file").get<std::string>(), name, pc.at("x").get<float>(), pc.at("y").get<float>(),
                        pc.at("w").get<float>(), pc.at("h").get<float>(), pc.at("z").get<int>()});
    }
  }

  // The outfit: defaults first, then what --wear asks for (-1 takes a category off).
  std::map<std::string, int> wear;
  for (const auto& [cat, idx] : rig.at("default_outfit").items()) wear[cat] = idx.get<int>();
  for (const auto& [cat, idx] : ParsePairs(o.Get("--wear", ""))) wear[cat] = std::stoi(idx);
  const Json& attach = rig.at("attach");
  for (const auto& [cat, idx] : wear) {
    if (idx < 0) continue;
    if (!attach.contains(cat)) throw std::runtime_error("no attach entry for outfit category '" + cat + "'");
    const Json& a = attach.at(cat);
    if (idx >= static_cast<int>(a.at("items").size())) {
      throw std::runtime_error("--wear " + cat + "=" + std::to_string(idx) + ": the layout lists only " +
                               std::to_string(a.at("items").size()) + " " + cat + " items (0.." +
                               std::to_string(a.at("items").size() - 1) + ", or -1 for none)");
    }
    const Json& item = a.at("items").at(idx);
    pieces.push_back({item.at("file").get<std::string>(), a.at("bone").get<std::string>(), item.at("x").get<float>(),
                      item.at("y").get<float>(), item.at("w").get<float>(), item.at("h").get<float>(),
                      a.at("z").get<int>()});
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.z < b.z; });

  Canvas c(static_cast<int>(kScreenW * m.scale), static_cast<int>(kScreenH * m.scale));
  DrawBackground(c, o, root, m);
  for (const auto& pc : pieces) {
    auto it = poses.find(pc.bone);
    if (it == poses.end()) throw std::runtime_error("piece " + pc.file + " names unknown bone " + pc.bone);
    const BonePose& bp = it->second;
    auto [wx, wy] = bp.world.Apply(pc.x, pc.y);
    c.Draw(root / pc.file, m.X(wx), m.Y(wy), pc.w * bp.sx * m.scale, pc.h * bp.sy * m.scale, -bp.angle);
  }
  if (o.Has("--pivots")) {
    for (const auto& [name, bp] : poses) c.Marker(m.X(bp.world.tx), m.Y(bp.world.ty), 255, 0, 160);
  }
  c.Save(o.positional[1], ParseCrop(o.Get("--crop", "")));
  return 0;
}

// ---- check -------------------------------------------------------------------------------------

// Collects the problems one `check` run finds.
class Checker {
 public:
  explicit Checker(fs::path root) : root_(std::move(root)) {}

  int Problems() const { return problems_; }

  void Report(const std::string& what) {
    std::printf("PROBLEM: %s\n", what.c_str());
    ++problems_;
  }

  void Picture(const std::string& file, float w, float h) {
    const fs::path path = root_ / file;
    if (!fs::exists(path)) {
      Report(file + " is named in the layout but does not exist");
      return;
    }
    try {
      SurfacePtr s = LoadSvg(path, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
      if (auto vb = ViewBoxOf(path)) {
        const float a1 = vb->w / vb->h, a2 = w / h;
        if (std::fabs(a1 - a2) / a1 > 0.01f) {
          Report(file + ": drawn at " + std::to_string(w) + "x" + std::to_string(h) +
                 " but its viewBox aspect differs (" + std::to_string(vb->w) + "x" + std::to_string(vb->h) + ")");
        }
      } else {
        Report(file + " has no viewBox");
      }
    } catch (const std::exception& e) {
      Report(e.what());
    }
  }

  void Lint(const fs::path& file) {
    const std::string text = ReadFile(file);
    static const std::vector<std::pair<std::string, std::string>> banned = {
        {"<text", "<text> is ignored by the renderer"},
        {"class=", "CSS classes are ignored"},
        {"<style", "style sheets are ignored"},
        {"filter", "filters are ignored"},
        {"<mask", "masks are ignored"},
        {"<pattern", "patterns are ignored"},
        {"clip-path", "clipping is ignored"},
        {"<use", "<use> is ignored"},
        {"<image", "embedded images are ignored"},
        {"stroke-dasharray=", "dashed strokes sometimes grow stray lines in this renderer; draw the dashes as geometry"},
    };
    for (const auto& [needle, why] : banned) {
      if (text.find(needle) != std::string::npos) Report(file.string() + ": " + why);
    }
    // A gradient in bounding-box units with plain fractions fills with its last stop.
    static const std::regex grad(R"(<(linear|radial)Gradient[^>]*>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), grad); it != std::sregex_iterator(); ++it) {
      if (it->str().find("userSpaceOnUse") == std::string::npos) {
        Report(file.string() + ": a gradient without gradientUnits=\"userSpaceOnUse\"");
      }
    }
    if (!ViewBoxOf(file)) Report(file.string() + " has no viewBox");
  }

 private:
  fs::path root_;
  int problems_ = 0;
};

int Check(const Options& o) {
  if (o.positional.empty()) throw std::runtime_error("check needs LAYOUT.json");
  const fs::path layoutPath = o.positional[0];
  const Json layout = LoadLayout(layoutPath);
  Checker check(layoutPath.parent_path());
  int pictures = 0;
  auto entry = [&](const Json& e) {
    check.Picture(e.at("file").get<std::string>(), e.at("w").get<float>(), e.at("h").get<float>());
    ++pictures;
  };
  entry(layout.at("still").at("outline"));
  for (const auto& p : layout.at("still").at("parts")) entry(p);
  for (const auto& b : layout.at("rig").at("bones")) {
    for (const auto& p : b.value("pieces", Json::array())) entry(p);
  }
  for (const auto& [cat, a] : layout.at("rig").at("attach").items()) {
    if (a.at("items").size() != 5) check.Report("attach." + cat + " should list five items");
    for (const auto& item : a.at("items")) entry(item);
  }
  for (size_t i = 1; i < o.positional.size(); ++i) check.Lint(o.positional[i]);
  std::printf("%d layout pictures rendered, %zu files linted, %d problem(s)\n", pictures,
              o.positional.size() - 1, check.Problems());
  return check.Problems() == 0 ? 0 : 1;
}

// ---- bounds ------------------------------------------------------------------------------------

// Renders each SVG with its viewBox widened by a margin and reports where its ink really is, so a
// picture whose drawing spills past its viewBox (and would be cut off in the game) is caught, and a
// tight viewBox can be read off.
int Bounds(const Options& o) {
  const float margin = 120;
  int clipped = 0;
  for (const auto& name : o.positional) {
    const fs::path file = name;
    auto vb = ViewBoxOf(file);
    if (!vb) {
      std::printf("%s: no viewBox\n", name.c_str());
      ++clipped;
      continue;
    }
    std::string text = ReadFile(file);
    const auto open = text.find("<svg");
    const auto close = text.find('>', open);
    if (open == std::string::npos || close == std::string::npos) throw std::runtime_error(name + " has no <svg> tag");
    const float W = vb->w + 2 * margin, H = vb->h + 2 * margin;
    char tag[256];
    std::snprintf(tag, sizeof tag, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"%g %g %g %g\">",
                  W, H, vb->x - margin, vb->y - margin, W, H);
    text = tag + text.substr(close + 1);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SurfacePtr s(IMG_LoadSizedSVG_RW(rw, static_cast<int>(W), static_cast<int>(H)));
    SDL_RWclose(rw);
    if (!s) throw std::runtime_error("SDL_image could not render " + name + ": " + IMG_GetError());
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_RGBA32, 0));
    int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
    SDL_LockSurface(rgba.get());
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x) {
        if (row[x * 4 + 3] > 8) {
          x0 = std::min(x0, x); x1 = std::max(x1, x);
          y0 = std::min(y0, y); y1 = std::max(y1, y);
        }
      }
    }
    SDL_UnlockSurface(rgba.get());
    if (x1 < 0) {
      std::printf("%s: EMPTY (nothing drawn)\n", name.c_str());
      ++clipped;
      continue;
    }
    const float ix0 = vb->x - margin + x0, iy0 = vb->y - margin + y0;
    const float ix1 = vb->x - margin + x1 + 1, iy1 = vb->y - margin + y1 + 1;
    const bool out = ix0 < vb->x || iy0 < vb->y || ix1 > vb->x + vb->w || iy1 > vb->y + vb->h;
    if (out) ++clipped;
    std::printf("%s: viewBox %g %g %g %g, ink %g %g %g %g%s\n", name.c_str(), vb->x, vb->y, vb->w, vb->h, ix0,
                iy0, ix1 - ix0, iy1 - iy0, out ? "  CLIPPED" : "");
  }
  return clipped == 0 ? 0 : 1;
}

void Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  svg_preview sheet OUT.png [--cell N] [--cols N] [--bg RRGGBB] FILE...\n"
               "  svg_preview still LAYOUT.json OUT.png [--bg FILE] [--parts N] [--no-outline] [--scale S]\n"
               "                  [--crop X:Y:W:H]\n"
               "  svg_preview rig LAYOUT.json OUT.png [--bg FILE] [--wear cat=i,...] [--rot bone=deg,...]\n"
               "                  [--move bone=dx:dy,...] [--size bone=sx:sy,...] [--pivots] [--scale S]\n"
               "                  [--crop X:Y:W:H]\n"
               "  svg_preview check LAYOUT.json [SVG...]\n"
               "  svg_preview bounds SVG...\n"
               "  svg_preview place OUT.png [--root DIR] [--bg FILE] [--scale S] FILE@X,Y,W,H...\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  try {
    SdlSession sdl;
    const std::string mode = argv[1];
    Options o = ParseOptions(argc, argv, 2);
    if (mode == "sheet") return Sheet(o);
    if (mode == "still") return Still(o);
    if (mode == "rig") return Rig(o);
    if (mode == "check") return Check(o);
    if (mode == "bounds") return Bounds(o);
    if (mode == "place") return Place(o);
    Usage();
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "svg_preview: %s\n", e.what());
    return 1;
  }
}
