/*
 * Turns the points given to a drawing tool into straight segments collected in one output list.
 * buildShapePreview empties the list, rejects unusable input, deals with the centre-and-radius
 * circle, falls back to a single segment while there are only two points, and then switches on the
 * tool code. Circles and arcs are computed in the XY plane and rotated onto the plane of their
 * points. A three-point circle or arc whose points are nearly collinear leaves the list empty.
 */
#include "vr/shape_preview.h"

#include "vr/geometry_builders.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

constexpr float kTwoPi = 6.28318531f;

void addPreviewSegment(std::vector<PreviewSegment3>& out, const glm::vec3& a, const glm::vec3& b) { out.push_back({a, b}); }

void addPreviewCircle(std::vector<PreviewSegment3>& out, const glm::vec3& centre, glm::vec3 normal, float radius)
{
    if (radius <= 1e-5f) return;
    // Collinear points give a cross product near zero, which cannot be normalised; the circle then
    // lies in the XY plane.
    normal = glm::length(normal) < 1e-5f ? glm::vec3(0, 0, 1) : glm::normalize(normal);
    const glm::vec4 q = quatFromTo({0, 0, 1}, normal);
    glm::vec3 previous = centre + quatRotate(q, {radius, 0, 0});
    for (int i = 1; i <= 32; ++i) {
        const float t = kTwoPi * float(i) / 32.0f;
        const glm::vec3 next = centre + quatRotate(q, {radius * std::cos(t), radius * std::sin(t), 0});
        addPreviewSegment(out, previous, next);
        previous = next;
    }
}

// a and b are the other two points relative to p0, and m is their cross product, which must not be
// zero. With p0 at the origin, a = (2,0,0) and b = (0,2,0), m is (0,0,4) and the result is
// (1,1,0).
glm::vec3 circumcentre(const glm::vec3& p0, const glm::vec3& a, const glm::vec3& b, const glm::vec3& m)
{
    return p0 + glm::cross(glm::dot(a, a) * b - glm::dot(b, b) * a, m) / (2.0f * glm::dot(m, m));
}

// Brings an angle into 0 up to but not including a full turn. The second loop also catches a tiny
// negative angle that the first one rounds up to exactly kTwoPi.
float wrapTurn(float a)
{
    while (a < 0) a += kTwoPi;
    while (a >= kTwoPi) a -= kTwoPi;
    return a;
}

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the tangents.
glm::vec3 catmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3, float t)
{
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
}

}  // namespace

void buildShapePreview(int tool, const std::vector<glm::vec3>& points, std::vector<PreviewSegment3>& out)
{
    out.clear();
    const std::size_t n = points.size();
    if (n < 2 || tool < 0 || tool > 7) return;
    const glm::vec3& p0 = points[0];
    const glm::vec3& p1 = points[1];
    // Comes before the two-point fallback because a centre and a rim point already make a circle;
    // a third point only tilts it.
    if (tool == 3) {
        const glm::vec3 normal = n >= 3 ? glm::cross(p1 - p0, points[2] - p0) : glm::vec3(0, 0, 1);
        addPreviewCircle(out, p0, normal, glm::length(p1 - p0));
        return;
    }
    if (n == 2 || tool == 0 || tool == 5) {
        addPreviewSegment(out, p0, p1);
        return;
    }
    const glm::vec3& p2 = points[2];
    switch (tool) {
    case 1: {
        const float length = glm::length(p1 - p0);
        if (length < 1e-9f) return;
        const glm::vec3 u = (p1 - p0) / length;
        // Removes from p2 its offset along the first side, so the corners are square. For p0 =
        // (0,0,0), p1 = (4,0,0), p2 = (3,2,0), c3 is (4,2,0) and c4 is (0,2,0).
        const glm::vec3 c3 = p2 - glm::dot(p2 - p1, u) * u, c4 = c3 - (p1 - p0);
        addPreviewSegment(out, p0, p1);
        addPreviewSegment(out, p1, c3);
        addPreviewSegment(out, c3, c4);
        addPreviewSegment(out, c4, p0);
        break;
    }
    case 2: {
        const glm::vec3 a = p1 - p0, b = p2 - p0, m = glm::cross(a, b);
        if (glm::dot(m, m) <= 1e-6f) return;
        const glm::vec3 c = circumcentre(p0, a, b, m);
        addPreviewCircle(out, c, m, glm::length(c - p0));
        break;
    }
    case 4: {
        const glm::vec3 a = p1 - p0, b = p2 - p0, m = glm::cross(a, b);
        if (glm::dot(m, m) <= 1e-9f) return;
        const glm::vec3 c = circumcentre(p0, a, b, m);
        const glm::vec4 q = quatFromTo({0, 0, 1}, glm::normalize(m));
        // The conjugate undoes the rotation of a unit quaternion, so angles can be measured in the
        // XY plane.
        const glm::vec4 inverse(-q.x, -q.y, -q.z, q.w);
        auto angleAroundCentre = [&](const glm::vec3& p) {
            const glm::vec3 l = quatRotate(inverse, p - c);
            return std::atan2(l.y, l.x);
        };
        const float a0 = angleAroundCentre(p0), a1 = angleAroundCentre(p1), a2 = angleAroundCentre(p2);
        float sweep = wrapTurn(a2 - a0);
        const float toMiddle = wrapTurn(a1 - a0);
        // The arc has to pass through p1. With angles 0, 90 and 200 degrees the sweep stays 200; a
        // sweep that ended before the middle point would run the other way round instead.
        if (sweep < toMiddle) sweep -= kTwoPi;
        const float r = glm::length(c - p0);
        glm::vec3 previous = p0;
        for (int i = 1; i <= 24; ++i) {
            const float t = a0 + sweep * float(i) / 24.0f;
            const glm::vec3 next = c + quatRotate(q, {r * std::cos(t), r * std::sin(t), 0});
            addPreviewSegment(out, previous, next);
            previous = next;
        }
        break;
    }
    case 6:
        for (std::size_t i = 0; i + 1 < n; ++i) addPreviewSegment(out, points[i], points[i + 1]);
        break;
    case 7: {
        // Signed and clamped because the first span asks for point -1 and the last for point n;
        // the end points are repeated there.
        auto at = [&](std::ptrdiff_t i) { return points[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(n) - 1))]; };
        glm::vec3 previous = p0;
        for (std::ptrdiff_t span = 0; span + 1 < std::ptrdiff_t(n); ++span)
            for (int j = 1; j <= 12; ++j) {
                const glm::vec3 next = catmullRom(at(span - 1), at(span), at(span + 1), at(span + 2), float(j) / 12.0f);
                addPreviewSegment(out, previous, next);
                previous = next;
            }
        break;
    }
    default: break;
    }
}

}  // namespace zelt
