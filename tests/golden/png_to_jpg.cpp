// Writes a picture file (PNG) as a JPEG: golden_png_to_jpg IN.png OUT.jpg [QUALITY].
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: golden_png_to_jpg IN.png OUT.jpg [QUALITY 1-100, default 85]\n");
        return 2;
    }
    // atoi gives 0 for text such as "abc", which the range check then refuses.
    const int quality = argc == 4 ? std::atoi(argv[3]) : 85;
    if (quality < 1 || quality > 100) {
        // argv[3] exists here, because the default 85 passes the check.
        std::fprintf(stderr, "golden_png_to_jpg: the quality %s is not between 1 and 100\n", argv[3]);
        return 2;
    }
    // The pointer frees the surface after a failed write as well as after a good one.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> picture(IMG_Load(argv[1]), SDL_FreeSurface);
    if (!picture) {
        std::fprintf(stderr, "golden_png_to_jpg: cannot read %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    // IMG_SaveJPG returns 0 when it succeeds.
    if (IMG_SaveJPG(picture.get(), argv[2], quality) != 0) {
        std::fprintf(stderr, "golden_png_to_jpg: cannot write %s: %s\n", argv[2], IMG_GetError());
        return 1;
    }
    return 0;
}
