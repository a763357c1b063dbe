#pragma once
// The headset's one glyph atlas (TrueType from the system font with its icons, or the program's stroke font
// as fallback) and the builders that turn UTF-8 strings into text quads.
#include "vr/vr_vertex.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelt {

struct VrGlyph {
    float uMin = 0, vMin = 0, uMax = 0, vMax = 0;
    float xOffset = 0, yOffset = 0, advance = 0;
    float width = 0, height = 0;
};

struct VrTextAtlas {
    std::uint8_t ready = 0, strokeFont = 0;
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    float pixelHeight = 64.0f;
    std::unordered_map<std::int32_t, VrGlyph> glyphs;
};

inline constexpr const char* kVrTextFontPath = "C:/Windows/Fonts/segoeui.ttf";
inline constexpr const char* kVrSymbolFontPath = "C:/Windows/Fonts/seguisym.ttf";

// The TrueType atlas from `textFont` (icons from `symbolFont`), else the stroke-font atlas.
void buildVrTextAtlas(VrTextAtlas& atlas, const std::string& textFont = kVrTextFontPath,
                      const std::string& symbolFont = kVrSymbolFontPath);
void buildStrokeFontAtlas(VrTextAtlas& atlas);
// One anti-aliased disc, merged into the pixels by maximum.
void rasterizeStrokeGlyph(std::vector<std::uint8_t>& pixels, int width, int height, float cx, float cy, float radius);
std::vector<std::uint8_t> readBinaryFile(const std::string& path);

// The code points of a UTF-8 string as the headset reads them: anything but 1-, 2- and 3-byte forms is '?'.
std::vector<std::int32_t> vrCodePoints(const std::string& text);

// Quads of `text` centred on (x, y) in a panel's plane (z = 0), `size` units for six stroke units.
void vrTextMesh(std::vector<VrTextVertex>& out, const VrTextAtlas& atlas, const std::string& text, float x, float y,
                float size, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Quads of `text` from the baseline's left end `origin` along `right` and `up`, capitals `height` tall;
// squeezed or stretched (0.6 .. 1.6) to `maxWidth` when that is above 0.
void vrTextMesh3d(std::vector<VrTextVertex>& out, const VrTextAtlas& atlas, const std::string& text,
                  const glm::vec3& origin, const glm::vec3& right, const glm::vec3& up, float height, float maxWidth,
                  std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace zelt
