// The position link between a surface's stored lines and the drawing: segments match within 1 mm at both ends.
#include <glm/geometric.hpp>

#include "scene/surface3d.h"

namespace zelt {

namespace {

// Works on squared lengths, so no root is taken: 1e-6 is 0.001 squared, and a gap of exactly 1 mm
// still counts as a match.
bool within1mm(const glm::dvec3& a, const glm::dvec3& b)
{
    const glm::dvec3 d = a - b;
    return glm::dot(d, d) <= 1e-6;
}

}  // namespace

// The second half accepts the segment with its ends swapped, so the direction a line was drawn in
// does not matter.
bool segmentsMatch(const std::array<glm::dvec3, 2>& s, const glm::dvec3& a, const glm::dvec3& b)
{
    return (within1mm(s[0], a) && within1mm(s[1], b)) || (within1mm(s[0], b) && within1mm(s[1], a));
}

std::int32_t Surface3d::findBreakLine(const glm::dvec3& a, const glm::dvec3& b) const
{
    for (std::size_t i = 0; i < breakLines.size(); ++i)
        if (segmentsMatch(breakLines[i], a, b)) return std::int32_t(i);
    return -1;
}

std::size_t Surface3d::moveVerticesOnSegment(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& a2,
                                             const glm::dvec3& b2)
{
    if (baseVertices.empty()) baseVertices = vertices;
    const std::size_t n = baseVertices.size();
    // Only the vertices before breakStart may move; a negative breakStart, or one past the end,
    // makes the whole list eligible.
    const std::size_t regular = breakStart < 0 || std::size_t(breakStart) > n ? n : std::size_t(breakStart);
    const glm::dvec3 d = b - a;
    const double len2 = glm::dot(d, d);
    if (len2 < 1e-12) return 0;
    std::size_t moved = 0;
    for (std::size_t i = 0; i < regular; ++i) {
        glm::dvec3& v = baseVertices[i];
        // t is the vertex's place along a-b and carries over to the new segment. With a=(0,0,0),
        // b=(10,0,0), a2=(0,0,1) and b2=(10,0,3), a vertex at (4,0,0) has t=0.4 and lands on
        // (4,0,1.8).
        const double t = glm::clamp(glm::dot(v - a, d) / len2, 0.0, 1.0);
        const glm::dvec3 off = v - (a + t * d);
        if (glm::dot(off, off) > 1e-6) continue;
        v = a2 + t * (b2 - a2);
        ++moved;
    }
    return moved;
}

}  // namespace zelt
