/*
 * Draws lines, rectangles and stroke text into an RGBA image on the CPU. Text is broken into line
 * segments, lines into pixels weighted by how far the stroke covers them, and lines and rectangles
 * alike end in one blending routine that does the bounds check. Shapes are limited to the image
 * before their pixel loops, so coordinates far outside cost little.
 */
#include "render/raster_draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include <glm/vec2.hpp>

#include "scene/text_layout.h"

namespace zelt {
namespace {

// Cuts the segment to the rectangle [lo, hi] on both axes (Liang-Barsky); false when nothing is left. Keeps
// far-off end points (projected from behind the camera, say) from turning into huge boxes or int overflow.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double lox, double loy, double hix, double hiy)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0, t1 = 1;
    // Each side of the rectangle gives a bound t = q / p along the segment. From x -10 to 30
    // against 0..20, the left side gives 10/40 = 0.25 and the right side 30/40 = 0.75, leaving x 0
    // to 20.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lox, hix - x0, y0 - loy, hiy - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: the segment is either wholly outside it or not limited by it, and
        // dividing by zero is avoided.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this side and raises the start; a positive
        // one means it leaves and lowers the end.
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    return true;
}

}  // namespace

void blendPixel(RgbaRaster& raster, int x, int y, const std::uint8_t rgb[3], float alpha)
{
    // Callers may pass pixels outside the image; these are dropped, as is a zero or NaN alpha.
    if (!raster.pixels || x < 0 || y < 0 || x >= raster.width || y >= raster.height || !(alpha > 0)) return;
    std::uint8_t* p = raster.pixels + (std::size_t(y) * std::size_t(raster.width) + std::size_t(x)) * 4;
    // The added 0.5 rounds to nearest: 200 over 100 at alpha 0.25 gives 50 + 75 = 125.
    for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(int(rgb[k] * alpha + p[k] * (1 - alpha) + 0.5f));
    p[3] = 255;
}

void drawLineAa(RgbaRaster& raster, float x0f, float y0f, float x1f, float y1f, float width, const std::uint8_t rgb[3])
{
    // Lines thinner than one pixel are drawn one pixel wide, so they don't fade out.
    const double r = std::max(double(width) / 2, 0.5);
    // Clipping this far outside the image keeps the round ends made by the cut out of sight.
    const double margin = r + 2;
    double x0 = x0f, y0 = y0f, x1 = x1f, y1 = y1f;
    if (!clipSegment(x0, y0, x1, y1, -margin, -margin, raster.width + margin, raster.height + margin)) return;
    const int bx0 = std::max(0, int(std::floor(std::min(x0, x1) - r - 1)));
    const int bx1 = std::min(raster.width - 1, int(std::ceil(std::max(x0, x1) + r + 1)));
    const int by0 = std::max(0, int(std::floor(std::min(y0, y1) - r - 1)));
    const int by1 = std::min(raster.height - 1, int(std::ceil(std::max(y0, y1) + r + 1)));
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Nearest point on the segment to the pixel centre, held between the ends; a segment
            // of no length becomes a dot.
            const double t = len2 <= 1e-12 ? 0 : std::clamp(((cx - x0) * dx + (cy - y0) * dy) / len2, 0.0, 1.0);
            const double ex = cx - (x0 + t * dx), ey = cy - (y0 + t * dy);
            // Coverage falls from 1 to 0 over one pixel around the edge: with r 1, distance 0.5
            // gives 1, 1 gives 0.5 and 1.5 gives 0.
            const double coverage = std::clamp(r + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
            if (coverage > 0) blendPixel(raster, x, y, rgb, float(coverage));
        }
}

void fillRect(RgbaRaster& raster, float x0, float y0, float x1, float y1, const std::uint8_t rgba[4])
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    // Taking min and max lets the corners come in any order.
    const double cx0 = std::max(0.0, std::floor(double(std::min(x0, x1))));
    const double cx1 = std::min(double(raster.width - 1), std::ceil(double(std::max(x0, x1))));
    const double cy0 = std::max(0.0, std::floor(double(std::min(y0, y1))));
    const double cy1 = std::min(double(raster.height - 1), std::ceil(double(std::max(y0, y1))));
    const float alpha = rgba[3] / 255.0f;
    for (int y = int(cy0); y <= int(cy1) && cy0 <= cy1; ++y)
        for (int x = int(cx0); x <= int(cx1) && cx0 <= cx1; ++x) blendPixel(raster, x, y, rgba, alpha);
}

void drawStrokeText(RgbaRaster& raster, float x, float y, float height, std::string_view text,
                    const std::uint8_t rgb[3], float lineWidth)
{
    // Glyphs sit on a grid 6 units high with y upwards, hence the 6 - y below. Height 12 gives a
    // unit of 2, a default stroke of 1.5 and an advance of 10 pixels per character.
    const float unit = height / 6;
    const float w = lineWidth > 0 ? lineWidth : std::max(0.125f * height, 1.0f);
    std::vector<glm::vec2> strokes;
    float pen = x;
    for (const char ch : text) {
        strokes.clear();
        strokeGlyph(std::toupper(static_cast<unsigned char>(ch)), strokes);
        // Points come in pairs, one segment each; a leftover single point is ignored.
        for (std::size_t i = 0; i + 1 < strokes.size(); i += 2)
            drawLineAa(raster, pen + unit * strokes[i].x, y + (6 - strokes[i].y) * unit, pen + unit * strokes[i + 1].x,
                       y + (6 - strokes[i + 1].y) * unit, w, rgb);
        pen += 5 * unit;
    }
}

}  // namespace zelt
