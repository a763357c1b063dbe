// Shapes from tool positions (VR taps, desktop clicks), welded onto nearby drawing points.
#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

namespace {
constexpr double kWeldTolerance = 0.001;
}

int addShapeFromPositions(Drawing& d, int toolKind, const std::vector<glm::dvec3>& positions,
                          const glm::dvec3& normal, const char* layer, const std::uint8_t* rgba)
{
    auto weld = [&](const glm::dvec3& p) { return d.weldPoint(p, kWeldTolerance, layer, rgba); };
    auto result = [&](std::uint32_t entity) {
        if (entity) return 1;
        d.dropUnusedPoints();
        return 0;
    };
    const bool makesShape = toolKind == ShapeLine || toolKind == ShapeRectangle || toolKind == ShapeCircle3P ||
                            toolKind == ShapeCircleCentreRadius || toolKind == ShapeArc ||
                            toolKind == ShapePolyline || toolKind == ShapeSpline || toolKind == ShapePoint;
    if (!makesShape) return -1;
    // A tracking glitch or a typed value that is not a number never becomes a point.
    for (const glm::dvec3& p : positions)
        if (!isFinite(p)) return 0;
    const std::size_t n = positions.size();
    switch (toolKind) {
    case ShapeLine: {
        if (n < 2) return 0;
        const std::uint32_t b = weld(positions[1]);
        const std::uint32_t a = weld(positions[0]);
        return result(d.addLine(a, b, layer, rgba));
    }
    case ShapeRectangle: {
        if (n < 3) return 0;
        const glm::dvec3 &p0 = positions[0], &p1 = positions[1], &p2 = positions[2];
        if (glm::length(p1 - p0) < 1e-9) return 0;
        const glm::dvec3 e = glm::normalize(p1 - p0);
        const glm::dvec3 c2 = p2 - glm::dot(p2 - p1, e) * e;
        const glm::dvec3 c3 = c2 - (p1 - p0);
        std::vector<std::uint32_t> ids;
        for (const glm::dvec3& c : {p0, p1, c2, c3}) ids.push_back(weld(c));
        return result(d.addPolyline(ids, true, layer, rgba));
    }
    case ShapeCircle3P:
    case ShapeArc: {
        if (n < 3) return 0;
        // Three points in a line (or two of them together) define no circle.
        const glm::dvec3 u = positions[1] - positions[0], v = positions[2] - positions[0];
        if (!(glm::length(glm::cross(u, v)) > 1e-9 * glm::length(u) * glm::length(v))) return 0;
        const std::uint32_t c = weld(positions[2]);
        const std::uint32_t b = weld(positions[1]);
        const std::uint32_t a = weld(positions[0]);
        return result(toolKind == ShapeArc ? d.addArc(a, b, c, layer, rgba) : d.addCircle3P(a, b, c, layer, rgba));
    }
    case ShapeCircleCentreRadius: {
        if (n < 2) return 0;
        const std::uint32_t c = weld(positions[0]);
        return result(d.addCircle(c, glm::length(positions[1] - positions[0]), normal, layer, rgba));
    }
    case ShapePolyline:
    case ShapeSpline: {
        if (n < 2 && toolKind == ShapePolyline) return 0;
        std::vector<std::uint32_t> ids;
        for (const glm::dvec3& p : positions) {
            const std::uint32_t id = weld(p);
            if (id == 0) return result(0);
            if (ids.empty() || ids.back() != id) ids.push_back(id);
        }
        bool closed = false;
        if (ids.size() >= 4 && ids.back() == ids.front()) {
            ids.pop_back();
            closed = true;
        }
        if (toolKind == ShapeSpline && ids.size() < 2) return result(0);
        return result(toolKind == ShapeSpline ? d.addSpline(ids, closed, layer, rgba)
                                              : d.addPolyline(ids, closed, layer, rgba));
    }
    case ShapePoint: {
        if (n < 1) return 0;
        const std::uint32_t id = weld(positions[0]);
        if (id == 0) return 0;
        d.findPoint(id)->f |= kPointStandalone;
        d.autoNamePoint(id);
        return 1;
    }
    default: return -1;
    }
}

}  // namespace zelt::draw
