/*
 * Turns simple shapes into the vertex and marker lists the session draws. Tubes, filled polygons
 * and the sphere become plain triangle lists without indices, so shared corners are repeated,
 * while the controller gizmo is a line list. Section slabs are applied by clipping a polygon first
 * and triangulating what is left.
 */
#include "vr/geometry_builders.h"

#include "scene/polygon.h"

#include <cmath>

namespace zelt {
namespace {

VrVertex vertexAt(const glm::vec3& p, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return VrVertex{p.x, p.y, p.z, r, g, b, a};
}

// Adds 90 and saturates: 164 becomes 254, and from 165 on the result is 255 instead of wrapping
// round.
std::uint8_t brighten(std::uint8_t c) { return c < 165 ? std::uint8_t(c + 90) : std::uint8_t(255); }

}  // namespace

void addMarker(VrMarkerList& list, const glm::vec3& position, float size, std::uint8_t r, std::uint8_t g,
               std::uint8_t b, bool highlighted, std::int32_t shape, float alpha)
{
    VrMarker m;
    m.position[0] = position.x, m.position[1] = position.y, m.position[2] = position.z;
    // The pulse is read when the marker is added, so it has to be set on the list before the
    // frame's markers go in.
    m.size = highlighted ? size * list.pulse : size;
    m.r = highlighted ? brighten(r) : r;
    m.g = highlighted ? brighten(g) : g;
    m.b = highlighted ? brighten(b) : b;
    m.alpha = alpha >= 0 ? alpha : (highlighted ? 0.9f : 0.5f);
    m.shape = shape;
    list.markers.push_back(m);
}

// Builds a ring of offsets perpendicular to the axis and joins both ends with two triangles per
// side; 8 sides add 48 vertices.
void addTube(std::vector<VrVertex>& list, const glm::vec3& a, const glm::vec3& b, float radius,
             const glm::u8vec3& rgb, int sides, std::uint8_t alpha)
{
    glm::vec3 d = b - a;
    const float length = glm::length(d);
    // Written as a negated comparison so that a NaN length is rejected as well.
    if (!(length >= 1e-6f) || sides <= 0) return;
    d /= length;
    // The helper axis must not be nearly parallel to the tube, or the cross product shrinks
    // towards zero and cannot be normalised. Steep tubes therefore use X instead of Y.
    const glm::vec3 reference = std::fabs(d.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 side1 = glm::normalize(glm::cross(d, reference));
    const glm::vec3 side2 = glm::cross(d, side1);
    auto offset = [&](int i) {
        const float t = 2.0f * float(M_PI) * float(i) / float(sides);
        return radius * (std::cos(t) * side1 + std::sin(t) * side2);
    };
    for (int i = 0; i < sides; ++i) {
        const glm::vec3 o0 = offset(i), o1 = offset(i + 1);
        for (const glm::vec3& p : {a + o0, b + o0, b + o1, a + o0, b + o1, a + o1})
            list.push_back(vertexAt(p, rgb.r, rgb.g, rgb.b, alpha));
    }
}

// Walks the edges q to p with signed distances to the plane. The input is left alone, and the
// result can be empty when the polygon lies wholly outside.
std::vector<glm::vec3> clipPolygonHalfSpace(const std::vector<glm::vec3>& polygon, const glm::vec3& n, float d)
{
    std::vector<glm::vec3> out;
    if (polygon.size() < 3) return out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec3& q = polygon[i];
        const glm::vec3& p = polygon[(i + 1) % polygon.size()];
        const float dq = glm::dot(n, q) - d, dp = glm::dot(n, p) - d;
        if (dq <= 0) out.push_back(q);
        // The crossing point by linear interpolation: distances -1 and 3 give a factor of 0.25.
        // Strict signs keep a corner lying on the plane from being added twice and keep the
        // divisor from being zero.
        if ((dq < 0 && dp > 0) || (dq > 0 && dp < 0)) out.push_back(q + (p - q) * (dq / (dq - dp)));
    }
    return out;
}

// The lower face is the same half-space test with the normal reversed. For offset 2 and half
// thickness 0.5 the calls use 2.5 and -1.5, keeping 1.5 to 2.5 along the normal.
std::vector<glm::vec3> clipPolygonToSlab(const std::vector<glm::vec3>& polygon, const ClipSlab& slab)
{
    return clipPolygonHalfSpace(clipPolygonHalfSpace(polygon, slab.normal, slab.offset + slab.halfThickness),
                                -slab.normal, -(slab.offset - slab.halfThickness));
}

void addFacePolygon(std::vector<VrVertex>& list, const std::vector<glm::vec3>& polygon, const glm::vec3& normal,
                    const VrVertex& colour)
{
    if (polygon.size() < 3) return;
    // Double precision serves the triangulation alone; the emitted positions are the original
    // float corners, looked up by index.
    std::vector<glm::dvec3> wide(polygon.begin(), polygon.end());
    for (std::uint32_t index : triangulatePolygon3d(wide, glm::dvec3(normal))) {
        if (list.size() >= kFaceTriangleCapacity) return;
        if (index >= polygon.size()) continue;
        VrVertex v = colour;
        v.x = polygon[index].x, v.y = polygon[index].y, v.z = polygon[index].z;
        list.push_back(v);
    }
}

void addSurfacePolygon(std::vector<VrVertex>& list, const std::vector<glm::vec3>& polygon, const VrVertex& colour)
{
    // A fan from corner 0, so five corners give three triangles. Writing the test as i + 1 < size
    // also avoids unsigned wrap-around for an empty polygon.
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
        if (list.size() + 3 > kFaceTriangleCapacity) return;
        for (const glm::vec3& p : {polygon[0], polygon[i], polygon[i + 1]}) {
            VrVertex v = colour;
            v.x = p.x, v.y = p.y, v.z = p.z;
            list.push_back(v);
        }
    }
}

// Rotates without building a matrix and expects a unit quaternion. A quarter turn about Z, (0, 0,
// 0.707, 0.707), takes (1, 0, 0) to (0, 1, 0).
glm::vec3 quatRotate(const glm::vec4& q, const glm::vec3& v)
{
    const glm::vec3 u(q.x, q.y, q.z);
    const glm::vec3 t = glm::cross(u, v);
    return v + 2.0f * (q.w * t + glm::cross(u, t));
}

// Shortest rotation taking a to b, both of unit length.
glm::vec4 quatFromTo(const glm::vec3& a, const glm::vec3& b)
{
    const float c = glm::dot(a, b);
    if (c >= 0.9999999f) return glm::vec4(0, 0, 0, 1);
    // For opposite directions the general formula would divide by nearly zero. Any axis
    // perpendicular to a gives the half turn; X replaces Z when a itself lies along Z.
    if (c < -0.9999999f) {
        glm::vec3 axis = glm::cross(glm::vec3(0, 0, 1), a);
        if (glm::dot(axis, axis) < 1.1920929e-7f) axis = glm::cross(glm::vec3(1, 0, 0), a);
        axis = glm::normalize(axis);
        return glm::vec4(axis, 0.0f);
    }
    // s is twice the cosine of half the angle. At 90 degrees c is 0, s is 1.414 and w becomes
    // 0.707.
    const float s = std::sqrt(2.0f * (1.0f + c));
    const glm::vec3 xyz = glm::cross(a, b) / s;
    return glm::vec4(xyz, s * 0.5f);
}

void buildUvSphere(std::vector<VrVertex>& list, int stacks, int slices)
{
    list.clear();
    auto at = [&](int i, int j) {
        const float th = float(M_PI) * float(i) / float(stacks), ph = 2.0f * float(M_PI) * float(j) / float(slices);
        return glm::vec3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
    };
    // At the poles one triangle of each quad collapses to zero area. It is still emitted, which
    // keeps the count at the fixed 6 x stacks x slices.
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j)
            for (const glm::vec3& p : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                list.push_back(vertexAt(p, 255, 255, 255, 255));
}

void buildControllerGizmo(std::vector<VrVertex>& list, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    list.clear();
    const float k = 0.06f;
    list.push_back(vertexAt({-k, 0, 0}, 235, 80, 80, 255));
    list.push_back(vertexAt({k, 0, 0}, 235, 80, 80, 255));
    list.push_back(vertexAt({0, -k, 0}, 90, 220, 110, 255));
    list.push_back(vertexAt({0, k, 0}, 90, 220, 110, 255));
    list.push_back(vertexAt({0, 0, -k}, 90, 150, 240, 255));
    list.push_back(vertexAt({0, 0, k}, 90, 150, 240, 255));
    list.push_back(vertexAt({0, 0, 0}, r, g, b, 255));
    // The pointer runs 0.25 along -Z, the forward direction of an OpenXR pose.
    list.push_back(vertexAt({0, 0, -0.25f}, r, g, b, 255));
}

}  // namespace zelt
