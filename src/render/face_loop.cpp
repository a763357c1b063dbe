/*
 * Builds one closed outline from loose line segments, and makes faces whose plane can be read
 * back. buildFaceLoop derives a join tolerance from the mean segment length, has
 * faceLoopConnectors close the gaps between open ends, then walks segments and connectors end to
 * end, using each once. makeFace stores corners with a normal from newellNormal, and facePlane
 * returns that normal at unit length or recomputes it when it is near zero. Failure shows as the
 * loop's error text or a false return.
 */
#include "render/face_loop.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>

#include "scene/polygon.h"

namespace zelt {

// Works on a graph: ends become node indices and segments become edges, and a node used by exactly
// one edge is an open end.
std::vector<FaceSegment> faceLoopConnectors(const std::vector<FaceSegment>& segments, double tolerance)
{
    // Each end joins the first node within the tolerance, or becomes a node of its own.
    std::vector<glm::dvec3> nodes;
    auto nodeOf = [&](const glm::dvec3& p) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (glm::distance(nodes[i], p) <= tolerance) return i;
        nodes.push_back(p);
        return nodes.size() - 1;
    };
    std::vector<std::array<std::size_t, 2>> edges;
    for (const FaceSegment& s : segments) {
        const std::size_t a = nodeOf(s.a);
        const std::size_t b = nodeOf(s.b);
        edges.push_back({a, b});
    }
    std::vector<FaceSegment> connectors;
    // Each connector takes two nodes from one use to two, so the open ends run out within half as
    // many rounds as there are nodes. The bound is only a backstop.
    const std::size_t rounds = nodes.size() + 5;
    for (std::size_t round = 0; round < rounds; ++round) {
        std::vector<int> uses(nodes.size(), 0);
        for (const auto& e : edges) {
            ++uses[e[0]];
            // A segment whose two ends fell into the same node counts once there.
            if (e[1] != e[0]) ++uses[e[1]];
        }
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (uses[i] == 1) open.push_back(i);
        if (open.size() < 2) break;
        auto joined = [&](std::size_t a, std::size_t b) {
            return std::any_of(edges.begin(), edges.end(), [&](const auto& e) {
                return (e[0] == a && e[1] == b) || (e[0] == b && e[1] == a);
            });
        };
        double best = std::numeric_limits<double>::infinity();
        std::size_t bestA = 0, bestB = 0;
        bool found = false;
        for (std::size_t i = 0; i < open.size(); ++i)
            for (std::size_t j = i + 1; j < open.size(); ++j) {
                // The two open ends of one segment are not paired, since the connector would only
                // run back along it.
                if (joined(open[i], open[j])) continue;
                const double d = glm::distance(nodes[open[i]], nodes[open[j]]);
                if (d < best) {
                    best = d;
                    bestA = open[i];
                    bestB = open[j];
                    found = true;
                }
            }
        if (!found) break;
        connectors.push_back({nodes[bestA], nodes[bestB]});
        edges.push_back({bestA, bestB});
    }
    return connectors;
}

FaceLoop buildFaceLoop(const std::vector<FaceSegment>& segments)
{
    FaceLoop loop;
    auto fail = [&](const char* text) {
        loop.vertices.clear();
        loop.error = text;
        return loop;
    };
    if (segments.size() < 2) return fail("Create Face: select at least 2 lines (a loop, chain, or 2 lines)");
    double total = 0.0;
    for (const FaceSegment& s : segments) total += glm::distance(s.a, s.b);
    // Two parallel lines of length 10, one unit apart, give 0.01 * 20 / 2 = 0.1. Two connectors of
    // length 1 then join them into four corners.
    loop.tolerance = std::max(0.01 * total / double(segments.size()), 0.001);
    loop.connectors = faceLoopConnectors(segments, loop.tolerance);
    std::vector<FaceSegment> work = segments;
    work.insert(work.end(), loop.connectors.begin(), loop.connectors.end());
    if (work.size() < 3) return fail("Create Face: need at least 3 edges to form a loop");

    std::vector<char> used(work.size(), 0);
    used[0] = 1;
    loop.vertices = {work[0].a, work[0].b};
    glm::dvec3 current = work[0].b;
    // Each step takes the unused segment with an end nearest to the current point and moves to its
    // other end, so segments may be drawn in either direction.
    for (std::size_t step = 1; step < work.size(); ++step) {
        double best = loop.tolerance;
        std::size_t pick = work.size();
        bool viaEnd = false;
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (used[i]) continue;
            const double toStart = glm::distance(current, work[i].a);
            if (toStart < best) {
                best = toStart;
                pick = i;
                viaEnd = false;
            }
            const double toEnd = glm::distance(current, work[i].b);
            if (toEnd < best) {
                best = toEnd;
                pick = i;
                viaEnd = true;
            }
        }
        if (pick == work.size()) return fail("Create Face: selection isn't a single connectable loop");
        used[pick] = 1;
        current = viaEnd ? work[pick].a : work[pick].b;
        loop.vertices.push_back(current);
    }
    if (glm::distance(loop.vertices.back(), loop.vertices.front()) > loop.tolerance)
        return fail("Create Face: could not close the loop");
    // The walk came back to its start, so the last corner repeats the first.
    loop.vertices.pop_back();
    return loop;
}

Face makeFace(const std::vector<glm::dvec3>& corners, const std::array<std::uint8_t, 4>& colour, const char* layer)
{
    Face face;
    face.vertices = corners;
    face.normal = newellNormal(corners);
    face.colour = {colour[0], colour[1], colour[2], colour[3]};
    if (layer) {
        std::strncpy(face.layer, layer, sizeof face.layer - 1);
        // strncpy writes no terminator when the name fills the field.
        face.layer[sizeof face.layer - 1] = '\0';
    }
    return face;
}

bool facePlane(const Face& face, glm::dvec3& point, glm::dvec3& normal)
{
    if (face.vertices.size() < 3) return false;
    glm::dvec3 n = face.normal;
    if (glm::length(n) < 1e-12) n = newellNormal(face.vertices);
    if (glm::length(n) < 1e-12) return false;
    point = face.vertices.front();
    normal = glm::normalize(n);
    return true;
}

}  // namespace zelt
