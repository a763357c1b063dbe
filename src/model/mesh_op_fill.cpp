// Fill: an edge between two selected vertices, or a face through three or more, along the selected edges when
// they chain, else in angle order around their centre in their best-fitting plane.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"
#include "scene/polygon.h"

namespace zelt::mesh {

double PolarAngleLess::angle(std::uint32_t id) const
{
    const glm::dvec3 d = pointPosition(drawing, id) - centre;
    return std::atan2(glm::dot(d, axis2), glm::dot(d, axis1));
}

namespace {

using Matrix = glm::dvec3[3];  // rows

glm::dvec3 times(const Matrix& m, const glm::dvec3& v) { return {glm::dot(m[0], v), glm::dot(m[1], v), glm::dot(m[2], v)}; }

// v <- f(v) / |f(v)| 64 times; a step whose |f(v)| is not above 1e-18 leaves v as it is.
template <class Step>
glm::dvec3 powerIterate(glm::dvec3 v, Step step)
{
    for (int i = 0; i < 64; ++i) {
        const glm::dvec3 next = step(v);
        const double length = glm::length(next);
        if (length > 1e-18) v = next / length;
    }
    return v;
}

void sortByAngle(const draw::Drawing& drawing, std::vector<std::uint32_t>& ids)
{
    glm::dvec3 centre(0.0);
    for (std::uint32_t id : ids) centre += pointPosition(drawing, id);
    centre /= double(ids.size());
    Matrix scatter = {glm::dvec3(0.0), glm::dvec3(0.0), glm::dvec3(0.0)};
    for (std::uint32_t id : ids) {
        const glm::dvec3 d = pointPosition(drawing, id) - centre;
        for (int r = 0; r < 3; ++r) scatter[r] += d[r] * d;
    }
    const glm::dvec3 a1 = powerIterate({1.0, 0.37, 0.11}, [&](const glm::dvec3& v) { return times(scatter, v); });
    auto acrossA1 = [&](const glm::dvec3& v) {
        const glm::dvec3 mv = times(scatter, v);
        return mv - a1 * glm::dot(a1, mv);
    };
    // The second axis starts across a1 and the world up, else across a1 and y. A start square to the points'
    // plane (a vertical outline, such as one in y = 0 that is longest along x) has no spread to iterate on and
    // would stay where it is, leaving every angle 0 or 180 degrees and the outline crossing itself: then the
    // next start that sees the spread is taken.
    glm::dvec3 start(0.0);
    for (const glm::dvec3& axis : {glm::dvec3(0, 0, 1), glm::dvec3(0, 1, 0), glm::dvec3(1, 0, 0)}) {
        const glm::dvec3 candidate = glm::cross(a1, axis);
        if (glm::length(candidate) < 1e-9) continue;
        if (glm::length(start) == 0.0) start = glm::normalize(candidate);
        if (glm::length(acrossA1(glm::normalize(candidate))) > 1e-18) {
            start = glm::normalize(candidate);
            break;
        }
    }
    const glm::dvec3 a2 = powerIterate(start, acrossA1);
    std::sort(ids.begin(), ids.end(), PolarAngleLess{drawing, centre, a1, a2});
}

}  // namespace

void fill(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
          const std::vector<std::uint32_t>& vertices, const std::vector<std::uint64_t>& edges)
{
    result = Result{};
    OrderedIds points;
    for (std::uint32_t id : vertices) points.add(id);
    for (std::uint64_t key : edges) {
        points.add(keyHigh(key));
        points.add(keyLow(key));
    }
    explodeTouchingPolylines(drawing, objectId, points.seen);
    OpContext ctx(drawing, faces, objectId);
    const char* refusal = "Fill: select two vertices (an edge) or an outline of three or more";
    if (edges.empty() && points.ids.size() == 2) {
        // Two ids of which one names no point make no edge: that is a refusal, not "Edge made".
        if (ctx.addEdge(points.ids[0], points.ids[1]) == 0) {
            result.message = refusal;
            return;
        }
        result.edges.push_back(edgeKey(points.ids[0], points.ids[1]));
        result.ok = true;
        result.message = "Edge made";
        return;
    }
    std::vector<std::uint32_t> outline;
    bool closed = false;
    if (edges.empty() || !orderChain(edges, outline, closed) || outline.size() < 3) {
        outline = points.ids;
        if (outline.size() < 3) {
            result.message = refusal;
            return;
        }
        sortByAngle(drawing, outline);
    }
    std::vector<glm::dvec3> positions;
    for (std::uint32_t id : outline) positions.push_back(pointPosition(drawing, id));
    const glm::dvec3 n = newellNormal(positions);
    if (n.z < -1e-9 || (std::abs(n.z) <= 1e-9 && n.x + n.y < 0.0)) std::reverse(outline.begin(), outline.end());
    for (std::size_t i = 0; i < outline.size(); ++i) ctx.addEdge(outline[i], outline[(i + 1) % outline.size()]);
    ctx.appendFace(outline, -1, result);
    result.ok = true;
    result.message = "Face made";
}

}  // namespace zelt::mesh
