/*
 * Builds a one-byte-per-pixel glyph bitmap and turns strings into textured triangles.
 * buildVrTextAtlas packs TrueType glyphs, or hands over to the stroke font when that can't be
 * done, and sets ready last. Both mesh builders then take the same path: vrCodePoints decodes the
 * string, layOut sets glyph boxes along a pen line in atlas pixels with y downwards, and emitQuads
 * sends each corner through a placement function that scales and flips it into space. They append
 * to the output and add nothing before the atlas is ready.
 */
#include "vr/text_atlas.h"

#include "scene/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace zelt {
namespace {

// Packed glyph i belongs to code i of this table, so its order matters. The count 21 is repeated
// in buildVrTextAtlas and must change along with it.
const std::int32_t kIconCodePoints[21] = {0x2190, 0x2191, 0x2192, 0x2193, 0x21B6, 0x21B7, 0x25A0,
                                          0x25B2, 0x25B6, 0x25BC, 0x25C6, 0x25CF, 0x2295, 0x2296,
                                          0x2299, 0x2611, 0x2713, 0x2717, 0x2699, 0x26A0, 0x2316};

// Codes come from codePoints when given, else they run upwards from firstCode. The atlas size must
// already be set, since the texture coordinates are fractions of it.
void fillGlyphMap(VrTextAtlas& atlas, const stbtt_packedchar* packed, const std::int32_t* codePoints,
                  std::int32_t firstCode, int count)
{
    for (int i = 0; i < count; ++i) {
        const stbtt_packedchar& p = packed[i];
        // A glyph with an empty box, such as a TrueType space, gets no entry; layOut then advances
        // by its fixed gap instead.
        if (p.x0 >= p.x1 || p.y0 >= p.y1) continue;
        VrGlyph g;
        g.uMin = float(p.x0) / float(atlas.width);
        g.vMin = float(p.y0) / float(atlas.height);
        g.uMax = float(p.x1) / float(atlas.width);
        g.vMax = float(p.y1) / float(atlas.height);
        g.xOffset = p.xoff, g.yOffset = p.yoff, g.advance = p.xadvance;
        g.width = float(p.x1 - p.x0), g.height = float(p.y1 - p.y0);
        atlas.glyphs[codePoints ? codePoints[i] : firstCode + i] = g;
    }
}

const VrGlyph* findGlyph(const VrTextAtlas& atlas, std::int32_t cp)
{
    auto it = atlas.glyphs.find(cp);
    // A missing lower-case letter borrows its capital: 'a' is 97, and 97 - 32 = 65 is 'A'.
    if (it == atlas.glyphs.end() && cp >= 'a' && cp <= 'z') it = atlas.glyphs.find(cp - 32);
    return it == atlas.glyphs.end() ? nullptr : &it->second;
}

// A glyph's box in atlas pixels. The pointer leads into the atlas map, so quads must not outlive a
// rebuild of the atlas.
struct Quad {
    float x0, y0, x1, y1;
    const VrGlyph* glyph;
};

// Glyph quads on a pen line from 0, in atlas pixels; returns the final pen.
float layOut(const VrTextAtlas& atlas, const std::string& text, std::vector<Quad>& quads)
{
    float pen = 0;
    for (std::int32_t cp : vrCodePoints(text)) {
        const VrGlyph* g = findGlyph(atlas, cp);
        if (!g) {
            // A character without a glyph draws nothing but leaves a gap, 0.3 * 64 = 19.2 pixels.
            pen += 0.3f * atlas.pixelHeight;
            continue;
        }
        quads.push_back({pen + g->xOffset, g->yOffset, pen + g->xOffset + g->width, g->yOffset + g->height, g});
        pen += g->advance;
    }
    return pen;
}

template <class Place>
void emitQuads(std::vector<VrTextVertex>& out, const std::vector<Quad>& quads, Place place, std::uint8_t r,
               std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    for (const Quad& q : quads) {
        const VrGlyph& gl = *q.glyph;
        // Two triangles that share the diagonal from (x0, y0) to (x1, y1), six vertices without an
        // index buffer.
        const float corners[6][4] = {{q.x0, q.y0, gl.uMin, gl.vMin}, {q.x1, q.y0, gl.uMax, gl.vMin},
                                     {q.x1, q.y1, gl.uMax, gl.vMax}, {q.x0, q.y0, gl.uMin, gl.vMin},
                                     {q.x1, q.y1, gl.uMax, gl.vMax}, {q.x0, q.y1, gl.uMin, gl.vMax}};
        for (const auto& c : corners) {
            const glm::vec3 p = place(c[0], c[1]);
            out.push_back(VrTextVertex{p.x, p.y, p.z, c[2], c[3], r, g, b, a});
        }
    }
}

}  // namespace

// Opens at the end so that tellg gives the size. A missing, empty or partly read file yields an
// empty vector, which callers take as failure.
std::vector<std::uint8_t> readBinaryFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return bytes;
}

void rasterizeStrokeGlyph(std::vector<std::uint8_t>& pixels, int width, int height, float cx, float cy, float radius)
{
    // The disc's box is clipped to the bitmap, so a centre near or beyond the edge writes nothing
    // outside it.
    const int y0 = std::max(0, int(std::floor(cy - radius))), y1 = std::min(height - 1, int(std::ceil(cy + radius)));
    const int x0 = std::max(0, int(std::floor(cx - radius))), x1 = std::min(width - 1, int(std::ceil(cx + radius)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            // Full inside radius - 1, fading to nothing at the radius: with radius 1.8, a pixel
            // 1.3 away gets 0.5, stored as 127. Taking the maximum lets overlapping discs form an
            // even stroke.
            const float coverage = std::clamp(radius - d, 0.0f, 1.0f);
            std::uint8_t& px = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            px = std::max(px, std::uint8_t(int(coverage * 255.0f)));
        }
}

void buildStrokeFontAtlas(VrTextAtlas& atlas)
{
    atlas.width = 880, atlas.height = 320, atlas.pixelHeight = 64.0f;
    atlas.pixels.assign(std::size_t(880 * 320), 0);
    atlas.glyphs.clear();
    std::vector<glm::vec2> strokes;
    for (int i = 0; i < 95; ++i) {
        // Cells are 44 by 64 pixels, 20 to a row, so 95 glyphs fill five rows of the 880 by 320
        // bitmap. 'A' is i = 33: column 13, row 1, so left 572 and top 64.
        const float left = 44.0f * float(i % 20), top = 64.0f * float(i / 20);
        strokes.clear();
        // Lower-case codes get the capital's strokes in a cell of their own.
        strokeGlyph(std::toupper(32 + i), strokes);
        auto pixel = [&](const glm::vec2& s) {
            // Maps x 0..4 and y 0..6 into the cell and turns y over: (0,0) lands at (3,61) and
            // (4,6) at (41,3). The baseline is thus 61 pixels down, which is why yOffset below is
            // -61.
            return glm::vec2(left + 3.0f + s.x * 0.25f * 38.0f, top + 3.0f + (6.0f - s.y) / 6.0f * 58.0f);
        };
        for (std::size_t k = 0; k + 1 < strokes.size(); k += 2) {
            const glm::vec2 a = pixel(strokes[k]), b = pixel(strokes[k + 1]);
            // About one disc per pixel of length leaves no gaps. The minimum of 1 turns a
            // zero-length stroke into a dot instead of dividing by zero.
            const int n = std::max(1, int(std::ceil(glm::length(b - a))));
            for (int j = 0; j <= n; ++j) {
                const glm::vec2 p = a + (b - a) * (float(j) / float(n));
                rasterizeStrokeGlyph(atlas.pixels, 880, 320, p.x, p.y, 1.8f);
            }
        }
        VrGlyph g;
        g.uMin = left / 880.0f, g.vMin = top / 320.0f, g.uMax = (left + 44.0f) / 880.0f, g.vMax = (top + 64.0f) / 320.0f;
        g.xOffset = 0.0f, g.yOffset = -61.0f, g.advance = 46.36f, g.width = 44.0f, g.height = 64.0f;
        atlas.glyphs[32 + i] = g;
    }
    atlas.ready = 1, atlas.strokeFont = 1;
    std::printf("[vr_text] stroke-font atlas %dx%d (%d glyphs)\n", 880, 320, 95);
}

void buildVrTextAtlas(VrTextAtlas& atlas, const std::string& textFont, const std::string& symbolFont)
{
    const std::vector<std::uint8_t> font = readBinaryFile(textFont);
    if (font.empty()) return buildStrokeFontAtlas(atlas);
    atlas.width = atlas.height = 1024, atlas.pixelHeight = 64.0f;
    atlas.pixels.assign(std::size_t(1024 * 1024), 0);
    atlas.glyphs.clear();
    stbtt_pack_context pack;
    // Rows are 1024 bytes apart, and one pixel of padding keeps neighbouring glyphs from bleeding
    // into each other when the texture is filtered.
    if (!stbtt_PackBegin(&pack, atlas.pixels.data(), 1024, 1024, 1024, 1, nullptr)) return buildStrokeFontAtlas(atlas);
    stbtt_PackSetOversampling(&pack, 1, 1);
    stbtt_PackSetSkipMissingCodepoints(&pack, 0);
    std::vector<stbtt_packedchar> text(95), icons(21);
    // Text is packed before the icons, so it has first claim on the bitmap.
    stbtt_PackFontRange(&pack, font.data(), 0, atlas.pixelHeight, 32, 95, text.data());
    bool withIcons = false;
    const std::vector<std::uint8_t> symbols = readBinaryFile(symbolFont);
    if (!symbols.empty()) {
        stbtt_pack_range range{};
        range.font_size = atlas.pixelHeight;
        range.array_of_unicode_codepoints = const_cast<int*>(kIconCodePoints);
        range.num_chars = 21;
        range.chardata_for_range = icons.data();
        // Zero means that not every icon could be packed. None is mapped then, and icon characters
        // show up as gaps.
        withIcons = stbtt_PackFontRanges(&pack, symbols.data(), 0, &range, 1) != 0;
    }
    stbtt_PackEnd(&pack);
    fillGlyphMap(atlas, text.data(), nullptr, 32, 95);
    if (withIcons) fillGlyphMap(atlas, icons.data(), kIconCodePoints, 0, 21);
    atlas.ready = 1, atlas.strokeFont = 0;
    std::printf("[vr_text] TTF atlas %dx%d (ascii + %s icons)\n", 1024, 1024, withIcons ? "with" : "no");
}

// Bytes are read as unsigned so that the prefix tests work above 0x7F. C3 A9 gives (3 << 6) | 0x29
// = 0xE9, and E2 86 90 gives 0x2190, the first icon.
std::vector<std::int32_t> vrCodePoints(const std::string& text)
{
    std::vector<std::int32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out.push_back(std::int32_t(c));
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < n) {
            out.push_back(std::int32_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n) {
            out.push_back(std::int32_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else {
            out.push_back('?');
            // A complete four-byte form becomes a single '?'. Any other unreadable byte is stepped
            // over alone, so a three-byte form cut off at the end gives one '?' for each byte
            // left.
            i += ((c & 0xF8) == 0xF0 && i + 3 < n) ? 4 : 1;
        }
    }
    return out;
}

void vrTextMesh(std::vector<VrTextVertex>& out, const VrTextAtlas& atlas, const std::string& text, float x, float y,
                float size, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    if (!atlas.ready || text.empty()) return;
    std::vector<Quad> quads;
    const float pen = layOut(atlas, text, quads);
    if (quads.empty()) return;
    float top = 1e9f, bottom = -1e9f;
    for (const Quad& q : quads) top = std::min(top, q.y0), bottom = std::max(bottom, q.y1);
    // Centred across on the pen's full run and vertically on the glyph boxes actually used. With
    // size 0.003 the scale is 0.018 / 64, so a 64-pixel box comes out 0.018 tall.
    const float s = size * 6.0f / atlas.pixelHeight, cx = pen * 0.5f, cy = (top + bottom) * 0.5f;
    emitQuads(
        out, quads, [&](float gx, float gy) { return glm::vec3(x + (gx - cx) * s, y - (gy - cy) * s, 0.0f); }, r, g, b,
        255);
}

void vrTextMesh3d(std::vector<VrTextVertex>& out, const VrTextAtlas& atlas, const std::string& text,
                  const glm::vec3& origin, const glm::vec3& right, const glm::vec3& up, float height, float maxWidth,
                  std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    if (!atlas.ready || text.empty() || !(height > 0)) return;
    const auto h = atlas.glyphs.find('H');
    // The box of 'H' sets the scale so that capitals come out `height` tall; without it 0.7 of the
    // pixel height stands in.
    const float reference = h != atlas.glyphs.end() && h->second.height > 1.0f ? h->second.height : 0.7f * atlas.pixelHeight;
    std::vector<Quad> quads;
    const float pen = layOut(atlas, text, quads);
    if (quads.empty()) return;
    const float s = height / reference;
    float sx = s;
    // Only the width is fitted. With s = 0.01 and a pen of 200, maxWidth 1 asks for 0.005 but gets
    // 0.006, so the text is 1.2 wide and may overrun the limit.
    if (maxWidth > 0 && pen > 0) sx = std::clamp(maxWidth / pen, 0.6f * s, 1.6f * s);
    emitQuads(
        out, quads, [&](float gx, float gy) { return origin + right * (gx * sx) + up * (-gy * s); }, r, g, b, a);
}

}  // namespace zelt
