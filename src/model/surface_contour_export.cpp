/*
 * Takes contour polylines from a cache indexed by surface and sends them down one of two routes.
 * The DXF route gathers polylines and end labels into export data, raised by each surface's datum
 * shift, then applies the placement and writes the file. The bake route cuts the polylines into
 * two-point segments, adds them to the drawing through the shared line-adding function and then
 * hides the live contours. The layer and surface mutexes are taken one after the other, never
 * nested.
 */
#include "model/surface_contour_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>

#include "cad/dxf_placement.h"
#include "cad/dxf_writer.h"
#include "model/surface_exports.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Two fixed decimals, so 12.5 reads "12.50".
std::string level2(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The shift goes into both the text's z and the printed level, so a label agrees with the height
// of its shifted polyline.
DxfText label(const glm::dvec3& at, const glm::dvec3& direction, double height, double shift, double level,
              const std::string& layer)
{
    DxfText t;
    t.position = {at.x, at.y, at.z + shift};
    t.height = height;
    t.rotationDeg = contourLabelRotation(direction);
    t.text = level2(level + shift);
    t.layer = layer;
    return t;
}

}  // namespace

// atan2 covers the full circle, so a half turn is taken off or added where text would be upside
// down: 135 becomes -45, and -90 becomes 90. Only x and y count, so the slope of the line has no
// effect.
double contourLabelRotation(const glm::dvec3& d)
{
    double a = std::atan2(d.y, d.x) * 180.0 / std::numbers::pi;
    if (a > 90.0) a -= 180.0;
    if (a <= -90.0) a += 180.0;
    return a;
}

std::size_t surfaceContoursToDxfData(VrShared& shared, const std::vector<int>& surfaces, const ContourCacheLines& cache,
                                     bool labels, double labelHeight, DxfExportData& out, std::string& error)
{
    if (surfaces.empty()) {
        error = "select a 3D surface first";
        return 0;
    }
    std::vector<std::string> layers;
    {
        // Names are copied first so that layersMutex is free again before surfacesMutex is taken;
        // their order matches the layer indices stored in the surfaces.
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers) layers.push_back(layerName(l));
    }
    DxfExportData data;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : surfaces) {
            // The index is checked against both lists, since the cache is separate from the
            // surfaces and may differ from them in length.
            if (index < 0 || std::size_t(index) >= cache.size() || std::size_t(index) >= shared.surfaces.size()) continue;
            const Surface3d& s = shared.surfaces[std::size_t(index)];
            std::string base = s.layer >= 0 && std::size_t(s.layer) < layers.size() ? layers[std::size_t(s.layer)] : "";
            if (base.empty()) base = "0";
            const double shift = s.contourDatumShift;
            for (const SurfaceContourPolyline& line : cache[std::size_t(index)]) {
                // Besides dropping lines that can't be drawn, this guarantees the two points that
                // the label code below reads at each end.
                if (line.points.size() < 2) continue;
                DxfPolyline p;
                for (const glm::dvec3& v : line.points) p.points.push_back({v.x, v.y, v.z + shift});
                p.layer = base + (line.major ? "_CONTOUR_MAJOR" : "_CONTOUR");
                p.major = line.major;
                p.elevation = line.level + shift;
                p.lineType = 0;
                p.dashLength = 0.5f;
                data.polylines.push_back(std::move(p));
                // A label needs three things: the caller's request, a major line and the surface's
                // own label switch.
                if (!labels || !line.major || !s.contours.labels) continue;
                const auto& q = line.points;
                const std::string textLayer = base + "_CONTOUR_TEXT";
                // One label at each end of the line, each turned along the segment next to it.
                data.texts.push_back(label(q.front(), q[1] - q[0], labelHeight, shift, line.level, textLayer));
                data.texts.push_back(label(q.back(), q.back() - q[q.size() - 2], labelHeight, shift, line.level, textLayer));
            }
        }
    }
    if (data.polylines.empty()) {
        error = "no contours to export (switch 'Show contours' on first)";
        return 0;
    }
    const std::size_t n = data.polylines.size();
    // The caller's data is replaced only here, so a failed call leaves it as it was.
    out = std::move(data);
    return n;
}

std::size_t surfaceContoursToDxf(VrShared& shared, const std::vector<int>& surfaces, const ContourCacheLines& cache,
                                 const std::string& path, bool labels, double labelHeight, std::string& error)
{
    DxfExportData data;
    const std::size_t n = surfaceContoursToDxfData(shared, surfaces, cache, labels, labelHeight, data, error);
    if (n == 0) return 0;
    // Placement is applied to the collected data as a whole, so polylines and labels move
    // together.
    data.applyPlacement(makeDxfPlacement(shared));
    return writeDxf(path, data, &error) ? n : 0;
}

std::size_t bakeSurfaceContours(VrShared& shared, UndoHistory& history, const std::vector<int>& surfaces,
                                const ContourCacheLines& cache, int* lines, std::string& error)
{
    if (lines) *lines = 0;
    if (surfaces.empty()) {
        error = "select a 3D surface first";
        return 0;
    }
    std::vector<std::array<glm::dvec3, 2>> segments;
    int count = 0;
    for (int index : surfaces) {
        if (index < 0 || std::size_t(index) >= cache.size()) continue;
        for (const SurfaceContourPolyline& line : cache[std::size_t(index)]) {
            // A line of n points gives n-1 segments; one with fewer than two points gives none.
            for (std::size_t k = 1; k < line.points.size(); ++k) segments.push_back({line.points[k - 1], line.points[k]});
            ++count;
        }
    }
    if (segments.empty()) {
        error = "no contours to bake (switch 'Show contours' on first)";
        return 0;
    }
    // Runs before surfacesMutex is taken below, because it locks the layers and edits the drawing
    // itself.
    const std::size_t added = addSegmentsAsLines(shared, history, segments);
    {
        std::lock_guard lock(shared.surfacesMutex);
        // With the live contours hidden, the baked lines aren't drawn over by the same contours;
        // the revision bump that follows marks the surfaces as changed.
        for (int index : surfaces)
            if (index >= 0 && std::size_t(index) < shared.surfaces.size()) shared.surfaces[std::size_t(index)].contours.show = false;
    }
    shared.surfacesRevision.fetch_add(1);
    if (lines) *lines = count;
    return added;
}

std::size_t addSegmentsAsLines(VrShared& shared, UndoHistory& history, const std::vector<std::array<glm::dvec3, 2>>& segments)
{
    if (segments.empty()) return 0;
    char layer[32] = {};
    // Yellow and an empty layer name apply only when there are no layers; otherwise both come from
    // the active layer.
    std::uint8_t rgba[4] = {255, 234, 0, 255};
    {
        std::lock_guard lock(shared.layersMutex);
        if (!shared.layers.empty()) {
            // The active index is clamped because it is stored apart from the layer list and could
            // point past its end.
            const int i = std::clamp<int>(shared.activeLayer.load(), 0, int(shared.layers.size()) - 1);
            const Layer& l = shared.layers[std::size_t(i)];
            rgba[0] = l.r, rgba[1] = l.g, rgba[2] = l.b;
            std::snprintf(layer, sizeof layer, "%s", layerName(l).c_str());
        }
    }
    // The snapshot has to come before the edit, as it is the state the undo step goes back to.
    const std::shared_ptr<const draw::Drawing> before = shared.snapshotDrawing();
    std::size_t added = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        draw::PointWeldGrid grid(d, layer, 0.001);
        for (const auto& s : segments)
            if (grid.addLine(d, s[0], s[1], rgba)) ++added;
        return true;
    });
    recordDrawingUndo(shared, history, before);
    return added;
}

}  // namespace zelt
