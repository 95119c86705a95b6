#pragma once
// The size of an SVG document in pixels, read from its root element's width, height and
// viewBox attributes as the rasteriser takes them (96 pixels to the inch; a width or height
// that is missing, zero or a percentage falls back to the viewBox's). Reading a few
// attributes costs microseconds; rasterising the document at full size to learn the same
// numbers took milliseconds per file.
#include <optional>
#include <string_view>

namespace engine {

struct SvgSize {
    float width = 0, height = 0;
};

// nullopt when the document has no <svg> element, or the size cannot be told from these
// attributes (units relative to a font, say); the caller then rasterises to learn it.
std::optional<SvgSize> ReadSvgSize(std::string_view document);

}  // namespace engine
