/*
 * Draws dimensions, contour lines and corner chips into the pixels of an orthographic image.
 * burnVectors goes through the shared scene data, takes the mutex of each kind while drawing it,
 * and maps world points to pixels with the caller's projection. The corner chips take two steps
 * instead: orthoCornerChips lays out boxes, lines and labels in full-image pixels, and
 * drawOrthoChips paints them into a raster that may start further down the image. Sizes mostly
 * follow the label height L, and y grows downwards.
 */
#include "render/ortho_annotations.h"

#include "render/face_geometry_surface.h"
#include "scene/dimension.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

constexpr std::uint8_t kChipFill[4] = {20, 24, 30, 200};
constexpr std::uint8_t kInk[3] = {245, 245, 248};
// The stroke font's advance: 5/6 of the height per character.
constexpr float kCharWidth = 0.8333333f;

// Counts bytes, one advance each: four characters at height 12 are 40 pixels wide.
float textWidth(float height, const std::string& text) { return kCharWidth * height * float(text.size()); }

OrthoBox box(float x0, float y0, float x1, float y1)
{
    OrthoBox b{x0, y0, x1, y1, {}};
    std::copy(kChipFill, kChipFill + 4, b.rgba);
    return b;
}
OrthoLine line(float x0, float y0, float x1, float y1, float width)
{
    OrthoLine l{x0, y0, x1, y1, width, {}};
    std::copy(kInk, kInk + 3, l.rgb);
    return l;
}
OrthoLabel label(float x, float y, float height, std::string text)
{
    OrthoLabel l{x, y, height, std::move(text), {}};
    std::copy(kInk, kInk + 3, l.rgb);
    return l;
}

// A text on its chip with its left edge at x and its top at y.
void chipText(RgbaRaster& raster, float x, float y, float height, const std::string& text)
{
    // The chip reaches 0.3 of the height past the text at the sides and 0.25 above and below; x
    // and y stay the corner of the text itself.
    const float w = textWidth(height, text);
    fillRect(raster, x - 0.3f * height, y - 0.25f * height, x + w + 0.3f * height, y + 1.25f * height, kChipFill);
    drawStrokeText(raster, x, y, height, text, kInk, 0.0f);
}

void burnDimensions(VrShared& shared, RgbaRaster& raster, const PixelProjection& project, float L)
{
    // An eighth of the label height, but no thinner than 1.5 pixels: L = 24 gives 3, and from 12
    // down the minimum holds.
    const float width = std::max(0.125f * L, 1.5f);
    std::lock_guard lock(shared.dimensionsMutex);
    const DimStyle& style = shared.dimStyle;
    for (const Dimension& d : shared.dimensions) {
        // Unbroken dimensions of these two kinds are drawn straight from their end points; the
        // others go through buildGeometry below. Here one end that does not project drops the
        // whole dimension, there only the segment concerned.
        if ((d.kind == DimAligned || d.kind == DimPointLabel) && d.breaks.empty()) {
            const glm::dvec3 a = d.a + d.off, b = d.b + d.off;
            float ax = 0, ay = 0, bx = 0, by = 0;
            if (!project(a, ax, ay) || !project(b, bx, by)) continue;
            drawLineAa(raster, ax, ay, bx, by, width, kInk);
            const float dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
            // Ends that fall on the same pixel position give no direction to set the ticks across,
            // and the division would fail; the text is still drawn.
            if (length > 0.001f) {
                // Ticks across the line at both ends.
                const float nx = -dy / length * 0.4f * L, ny = dx / length * 0.4f * L;
                drawLineAa(raster, ax - nx, ay - ny, ax + nx, ay + ny, 1.5f, kInk);
                drawLineAa(raster, bx - nx, by - ny, bx + nx, by + ny, 1.5f, kInk);
            }
            char text[64];
            // The length is measured between the world points, not the pixels, so neither the
            // image scale nor the viewing direction changes it.
            std::snprintf(text, sizeof text, shared.lengthText()("%.3f m").c_str(), glm::length(b - a));
            const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
            // Centres the text on the line's middle and puts its top 1.2 L higher, which leaves
            // 0.2 L between the text and the line.
            chipText(raster, mx - textWidth(L, text) * 0.5f, my - 1.2f * L, L, text);
            continue;
        }
        DimGeometry g;
        if (!d.buildGeometry(g)) continue;
        for (const DimSegment& s : g.segments) {
            float ax = 0, ay = 0, bx = 0, by = 0;
            if (project(s.a, ax, ay) && project(s.b, bx, by)) drawLineAa(raster, ax, ay, bx, by, width, kInk);
        }
        float tx = 0, ty = 0;
        const std::string text = d.formatText(g.value, style, 2);
        if (!text.empty() && project(g.textPos, tx, ty))
            chipText(raster, tx - textWidth(L, text) * 0.5f, ty - 1.2f * L, L, text);
    }
}

constexpr std::uint8_t kContourLabelInk[3] = {255, 200, 80};

// The surface's contour pen when its contours are drawn: on, not hidden, passing the filter and not on a hidden
// layer (a layer that is not in the table leaves the surface's own colour).
bool contourPen(const Surface3d& s, const std::vector<LayerInfo>& layers, const ObjectVisibility& visibility,
                ContourLineStyle& style)
{
    // The style is written only when the result is true, so callers must not use it otherwise.
    if (!s.contours.show || s.hidden || !visibility.shows(s.sourceObject)) return false;
    const LayerInfo* layer = surfaceLayer(s, layers);
    if (layer && !layer->visible) return false;
    style = layer ? contourLineStyle(s, layer->r, layer->g, layer->b) : contourLineStyle(s, s.rgba[0], s.rgba[1], s.rgba[2]);
    return true;
}

void burnContourLines(const ContourLineStyle& style, const std::vector<SurfaceContourPolyline>& lines, const BurnContours& c, RgbaRaster& raster,
                      const PixelProjection& project, float L)
{
    // Clipping needs both the slabs and the cloud's origin, as the slabs are tested in coordinates
    // relative to that origin. Without either one the lines are drawn whole.
    const bool clip = c.cloudOrigin && c.slabs && !c.slabs->empty();
    const glm::dvec3 origin = c.cloudOrigin ? glm::dvec3(c.cloudOrigin[0], c.cloudOrigin[1], c.cloudOrigin[2]) : glm::dvec3(0.0);
    std::vector<std::pair<float, float>> parts;
    for (const SurfaceContourPolyline& line : lines) {
        const auto& rgb = line.major ? style.major : style.minor;
        // Pen widths scale with the label size and equal pixels at L = 16: a width of 2 at L = 24
        // gives 3. Thin pens are held at 1 pixel.
        const float width = std::max((line.major ? style.majorWidth : style.minorWidth) * L * 0.0625f, 1.0f);
        const auto segment = [&](const glm::dvec3& a, const glm::dvec3& b) {
            float ax = 0, ay = 0, bx = 0, by = 0;
            if (project(a, ax, ay) && project(b, bx, by)) drawLineAa(raster, ax, ay, bx, by, width, rgb.data());
        };
        for (std::size_t i = 1; i < line.points.size(); ++i) {
            const glm::dvec3 &a = line.points[i - 1], &b = line.points[i];
            if (!clip) {
                segment(a, b);
                continue;
            }
            // The origin is subtracted in double before narrowing to float, which keeps precision
            // at large world coordinates. The parts come back as fractions of the segment and are
            // applied to the double end points: 0.25 to 0.5 of an 8 m segment draws from 2 m to 4
            // m.
            clipSegmentToSlabs(*c.slabs, glm::vec3(a - origin), glm::vec3(b - origin), parts);
            for (const auto& [t0, t1] : parts) segment(a + (b - a) * double(t0), a + (b - a) * double(t1));
        }
    }
}

void burnContourLabels(const Surface3d& s, const std::vector<SurfaceContourPolyline>& lines, RgbaRaster& raster,
                       const PixelProjection& project, float L)
{
    if (!s.contours.labels) return;
    for (const SurfaceContourPolyline& line : lines) {
        // Minor lines carry no label. A major line gets one at each end, with the text's top left
        // corner on the end point.
        if (!line.major || line.points.size() < 2) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", s.contourDatumShift + line.level);
        const float w = textWidth(L, text);
        for (const glm::dvec3& p : {line.points.front(), line.points.back()}) {
            float x = 0, y = 0;
            if (!project(p, x, y)) continue;
            fillRect(raster, x - 0.2f * L, y - 0.15f * L, x + w + 0.2f * L, y + 1.15f * L, kChipFill);
            drawStrokeText(raster, x, y, L, text, kContourLabelInk, 0.0f);
        }
    }
}

// Contour lines or their labels of every drawn surface, under the surfaces mutex.
void burnContours(VrShared& shared, RgbaRaster& raster, const PixelProjection& project, float L,
                  const BurnContours& c, bool labels)
{
    if (!c.lines) return;
    // The layers are copied before the surfaces mutex is taken, so that call is not made while
    // holding it.
    const std::vector<LayerInfo> layers = shared.copyLayers();
    std::lock_guard lock(shared.surfacesMutex);
    // Lines belong to surfaces by position in the two lists. Their lengths may differ, for
    // instance after a surface was added, so only the common part is drawn.
    const std::size_t count = std::min(shared.surfaces.size(), c.lines->size());
    for (std::size_t i = 0; i < count; ++i) {
        const Surface3d& s = shared.surfaces[i];
        ContourLineStyle style;
        if (!contourPen(s, layers, c.visibility, style)) continue;
        if (labels)
            burnContourLabels(s, (*c.lines)[i], raster, project, L);
        else
            burnContourLines(style, (*c.lines)[i], c, raster, project, L);
    }
}

}  // namespace

std::string orthoLegendText(const std::string& projectTitle, const std::string& date, double metresPerPixel,
                            const LengthText& lengths)
{
    std::string text = projectTitle + "  " + date;
    // A scale of zero or less means none is known, and the legend ends after the date.
    if (metresPerPixel > 0) text += lengths.format("  1 px = %.3f m", metresPerPixel);
    return text;
}

std::string todayText()
{
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);  // UI thread only
    char text[16] = "";
    // Stays empty when the local time cannot be had.
    if (local) std::strftime(text, sizeof text, "%Y-%m-%d", local);
    return text;
}

OrthoChips orthoCornerChips(int width, int height, float L, double metresPerPixel, const std::string& title,
                            bool scaleBar, bool northArrow, const LengthText& lengths)
{
    OrthoChips c;
    const float W = float(width), H = float(height);
    if (!title.empty()) {
        c.boxes.push_back(box(8, 8, textWidth(L, title) + 16, 1.2f * L + 16));
        c.labels.push_back(label(12, 12, L, title));
    }
    // Without a positive scale, NaN included, only the title chip is returned; the north arrow is
    // left out along with the scale bar.
    if (!(metresPerPixel > 0)) return c;
    if (scaleBar) {
        // The longest round length (5, 2 or 1 times a power of ten) within a fifth of the ground width.
        const double f = double(width) * metresPerPixel / 5.0;
        // An image 2000 pixels wide at 0.05 m per pixel gives f = 20 and g = 10. Five times g is
        // too long, twice g fits, so the bar stands for 20 m and is 400 pixels long. The lower
        // bound keeps the logarithm finite.
        const double g = std::pow(10.0, std::floor(std::log10(std::max(f, 1e-6))));
        double h = g;
        for (double m : {5.0, 2.0, 1.0})
            if (m * g <= f) {
                h = m * g;
                break;
            }
        const float t = float(h / metresPerPixel), b = H - 2.0f * L;
        // The bar starts at 16 and the chip at 8, so a width of t + 24 leaves 8 pixels beyond its
        // right end.
        c.boxes.push_back(box(8, b - 1.4f * L, t + 24, H - 8));
        c.lines.push_back(line(16, b, 16 + t, b, 3));
        c.lines.push_back(line(16, b - 0.4f * L, 16, b + 0.4f * L, 2));
        c.lines.push_back(line(16 + t, b - 0.4f * L, 16 + t, b + 0.4f * L, 2));
        c.labels.push_back(label(16, b - 1.3f * L, L, lengths.format(h >= 1 ? "%.0f m" : "%.2f m", h)));
    }
    if (northArrow) {
        const float x = W - 2.5f * L;
        c.boxes.push_back(box(x - 1.4f * L, 8, W - 8, 4.16f * L));
        // The arrow points straight up the image in every case; the projection has no part in it.
        c.lines.push_back(line(x, 4.0f * L, x, 2.4f * L, 3));
        c.lines.push_back(line(x, 2.4f * L, x - 0.352f * L, 3.04f * L, 3));
        c.lines.push_back(line(x, 2.4f * L, x + 0.352f * L, 3.04f * L, 3));
        c.labels.push_back(label(x - 0.33f * L, 12, L, "N"));
    }
    return c;
}

void drawOrthoChips(RgbaRaster& raster, const OrthoChips& chips, int bandTop)
{
    const float top = float(bandTop);
    // Chips are laid out for the whole image, so the band's first row is subtracted: y = 600 lands
    // on row 88 of a band starting at 512. Boxes go first, or their fill would cover the lines and
    // labels.
    for (const OrthoBox& b : chips.boxes) fillRect(raster, b.x0, b.y0 - top, b.x1, b.y1 - top, b.rgba);
    for (const OrthoLine& l : chips.lines) drawLineAa(raster, l.x0, l.y0 - top, l.x1, l.y1 - top, l.width, l.rgb);
    for (const OrthoLabel& l : chips.labels) drawStrokeText(raster, l.x, l.y - top, l.height, l.text, l.rgb, 0.0f);
}

void burnVectors(VrShared& shared, RgbaRaster& raster, const PixelProjection& project, const BurnOptions& options,
                 const BurnContours& contours)
{
    // The order decides what covers what: dimensions lie over contour lines, and contour labels
    // over both.
    if (options.contours) burnContours(shared, raster, project, options.labelSize, contours, false);
    if (options.dimensions) burnDimensions(shared, raster, project, options.labelSize);
    if (options.contourLabels) burnContours(shared, raster, project, options.labelSize, contours, true);
}

}  // namespace zelt
