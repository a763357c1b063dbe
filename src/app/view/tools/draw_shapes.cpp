/*
 * Computes what the draw tools show and place from the points, plane normal and axis handed in,
 * keeping no state between calls. Finished shapes are tessellated through a scratch drawing, while
 * the moving rubber band goes through the preview builder in coordinates relative to the first
 * point. The axis and dimension functions work in doubles on unit directions, and test lengths
 * before dividing so that a degenerate direction is refused or handed to the perpendicular case.
 */
#include "app/view/tools/draw_shapes.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "app/view/tools/draw_tool_input.h"
#include "app/common/view_maths.h"
#include "scene/drawing.h"
#include "vr/shape_preview.h"

namespace zelt {

std::size_t drawToolPointCount(int tool)
{
    switch (tool) {
    case kDrawRectangle:
    case kDrawCircle3:
    case kDrawArc:
    case kDrawDimension: return 3;
    case kDrawCircleRadius:
    case kDrawMeasure:
    case kDrawPointInfo: return 2;
    default: return 0;
    }
}

std::vector<WorldSegment> drawShapeSegments(int tool, const std::vector<glm::dvec3>& points, const glm::dvec3& normal)
{
    std::vector<WorldSegment> out;
    if (points.empty()) return out;
    auto chain = [&](bool closed) {
        for (std::size_t i = 1; i < points.size(); ++i) out.emplace_back(points[i - 1], points[i]);
        // With two points the closing segment would only retrace the first one backwards, so
        // closing waits for a third.
        if (closed && points.size() > 2) out.emplace_back(points.back(), points.front());
    };
    // Shapes the drawing knows are built in a scratch drawing, so the preview is what the commit will draw.
    const bool shape = tool == kDrawRectangle || tool == kDrawCircle3 || tool == kDrawCircleRadius || tool == kDrawArc ||
                       tool == kDrawPolyline || tool == kDrawSpline;
    // Two points suffice for the centre+radius circle, polyline and spline, the others need three.
    // Below that, or when the scratch drawing does not add exactly one shape, the plain chain of
    // points is shown instead.
    if (shape && points.size() >= (tool == kDrawCircleRadius || tool >= kDrawPolyline ? 2u : 3u)) {
        draw::Drawing scratch;
        if (draw::addShapeFromPositions(scratch, tool, points, normal, "0", nullptr) == 1) {
            std::vector<draw::Segment> segments;
            for (const draw::Entity& e : scratch.entities) scratch.tessellateEntity(e, segments);
            for (const draw::Segment& s : segments)
                if (!s.construction) out.emplace_back(s.a, s.b);
            return out;
        }
    }
    chain(tool == kDrawArea);
    return out;
}

std::vector<WorldSegment> rubberBandSegments(int tool, const std::vector<glm::dvec3>& points, const glm::dvec3& normal)
{
    if (tool == kDrawArea || points.empty()) return drawShapeSegments(tool, points, normal);
    const glm::dvec3 origin = points[0];
    // Subtract in doubles before narrowing to float: near 500000 a float moves in steps of about
    // 0.03, which would make the band jump. The origin is added back in doubles at the end.
    std::vector<glm::vec3> local;
    for (const glm::dvec3& p : points) local.emplace_back(p - origin);
    if (tool == kDrawCircleRadius && local.size() == 2 && glm::length(normal) > 1e-12) {
        // The builder lays a two-point circle flat; a third point square to the radius gives it the plane.
        const glm::dvec3 n = glm::normalize(normal), radius(local[1]);
        // Flattening shortens the radius, so its full length is restored below. With normal
        // (0,0,1), a radius of (3,0,4) becomes (5,0,0) and the third point (0,5,0).
        const glm::dvec3 inPlane = radius - n * glm::dot(radius, n);
        // A radius along the normal has no direction in the plane, so the two points then stay as
        // they are.
        if (glm::length(inPlane) > 1e-9) {
            local[1] = glm::vec3(glm::normalize(inPlane) * glm::length(radius));
            local.emplace_back(glm::cross(n, glm::dvec3(local[1])));
        }
    }
    std::vector<PreviewSegment3> segments;
    buildShapePreview(tool == kDrawMeasure || tool == kDrawPointInfo ? kDrawLine : tool, local, segments);
    std::vector<WorldSegment> out;
    out.reserve(segments.size());
    for (const PreviewSegment3& s : segments) out.emplace_back(origin + glm::dvec3(s[0]), origin + glm::dvec3(s[1]));
    return out;
}

bool axisLockedPoint(const glm::dvec3& base, const glm::dvec3& axis, const glm::dvec3* snapped,
                     const glm::dvec3& rayOrigin, const glm::dvec3& rayDirection, glm::dvec3& out)
{
    const double length = glm::length(axis);
    if (!(length > 1e-12)) return false;
    const glm::dvec3 a = axis / length;
    if (snapped) {
        out = base + a * glm::dot(*snapped - base, a);
        return true;
    }
    // The axis point nearest to the ray: solve for the common perpendicular of the two lines.
    const glm::dvec3 d = glm::normalize(rayDirection), w = base - rayOrigin;
    // Both directions are unit length, so this is the squared sine of the angle between them and
    // falls to 0 when the ray runs along the axis.
    const double b = glm::dot(a, d), denominator = 1.0 - b * b;
    if (!(denominator > 1e-12)) return false;
    // With base at the origin, axis X and a ray from (5,0,10) straight down, b is 0, dot(a, w) is
    // -5 and t is 5.
    const double t = (b * glm::dot(d, w) - glm::dot(a, w)) / denominator;
    out = base + t * a;
    return std::isfinite(out.x + out.y + out.z);
}

glm::dvec3 dimensionOffset(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, const glm::dvec3* lockedAxis)
{
    if (lockedAxis && glm::length(*lockedAxis) > 1e-12) {
        const glm::dvec3 u = glm::normalize(*lockedAxis);
        // Measured from the midpoint: a (0,0,0), b (10,0,0), cursor (7,3,0) and a Y lock give
        // (0,3,0).
        return u * glm::dot(c - 0.5 * (a + b), u);
    }
    return perpendicularFromMidpoint(a, b, c);
}

bool dimensionOffsetDirection(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3* cursor,
                              const glm::dvec3* lockedAxis, glm::dvec3& out)
{
    if (lockedAxis) {
        if (!(glm::length(*lockedAxis) > 1e-12)) return false;
        out = glm::normalize(*lockedAxis);
        // Turned to the cursor's side so that a positive typed offset lands there; without a
        // cursor the axis keeps its own sense.
        if (cursor && glm::dot(*cursor - 0.5 * (a + b), out) < 0) out = -out;
        return true;
    }
    if (!cursor) return false;
    const glm::dvec3 p = perpendicularFromMidpoint(a, b, *cursor);
    // A cursor on the measured line picks no side, so there is no direction to normalise.
    if (!(glm::length(p) >= 1e-9)) return false;
    out = glm::normalize(p);
    return true;
}

void pointInfoLabel(int existingBoxes, char (&label)[40]) { std::snprintf(label, sizeof label, "P%d", existingBoxes + 1); }

}  // namespace zelt
