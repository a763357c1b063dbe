#pragma once
// Read-only geometry on drawing curves: circle frames, fine segments, intersections, nearest points, snap
// points, areas and points along a curve. Everything works with 3D points in any plane; nothing changes the
// drawing. Endless lines (XLine, Ray) are treated as true infinite and half-infinite lines wherever a query
// can do so exactly (intersections, nearest points); only the chain-based length queries use a long finite
// stand-in.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

// The frame of a circular entity. A point at angle a is centre + radius (cos a axisU + sin a axisV); an arc
// runs from angle 0 (its first point) to the signed sweep.
struct CircleFrame {
    glm::dvec3 centre{0.0};
    glm::dvec3 normal{0.0, 0.0, 1.0};
    glm::dvec3 axisU{1.0, 0.0, 0.0};
    glm::dvec3 axisV{0.0, 1.0, 0.0};
    double radius = 0.0;
    double sweep = 0.0;
    bool isArc = false;

    glm::dvec3 pointAt(double angle) const;
    // atan2 of p's offset along axisV and axisU, in (-pi, pi].
    double angleOf(const glm::dvec3& p) const;
    // Appends the points where this circle meets the plane through q with normal m.
    void meetPlane(const glm::dvec3& q, const glm::dvec3& m, std::vector<glm::dvec3>& out) const;
    // True for a full circle, or when p's angle lies within the arc's sweep (angles in radians).
    bool withinSweep(const glm::dvec3& p, double tolerance) const;
};

using SegmentList = std::vector<std::pair<glm::dvec3, glm::dvec3>>;

// v / |v|, or the zero vector when |v| is at most 1e-300.
glm::dvec3 unitVector(const glm::dvec3& v);

// The position of a point, or the origin when the id names none.
glm::dvec3 pointOrOrigin(const Drawing& drawing, std::uint32_t pointId);

// Frame of a Circle, Circle (3 points) or Arc; false for other kinds, missing points or a degenerate shape.
bool circleOf(const Drawing& drawing, const Entity& entity, CircleFrame& frame);

// The fine segments of an entity (finer than the display tessellation), with the vertex span of each.
void spanSegments(const Drawing& drawing, const Entity& entity, SegmentList& segments,
                  std::vector<std::uint64_t>* spans = nullptr);
// The fine segments joined into a chain of points.
std::vector<glm::dvec3> entityChain(const Drawing& drawing, const Entity& entity);

// Appends the points where a meets b within the tolerance. An extended Line counts as an infinite line and
// an extended arc as its whole circle. The points lie on a where a is circular or neither is, else on the
// segment of the non-circular entity.
void intersections(const Drawing& drawing, const Entity& a, const Entity& b, bool extendA, bool extendB,
                   double tolerance, std::vector<glm::dvec3>& out);

// The point of the entity nearest q and the span it lies on. Call it qualified (draw::nearestOnEntity): the
// command context has a tessellation-based one of the same shape.
bool nearestOnEntity(const Drawing& drawing, const Entity& entity, const glm::dvec3& q, glm::dvec3& out,
                     std::size_t* span = nullptr);
// Like nearestOnEntity, but a Line counts as infinite.
bool perpendicularFoot(const Drawing& drawing, const Entity& entity, const glm::dvec3& q, glm::dvec3& out);
// Appends the quadrant points of circles, arcs and ellipses.
void quadrantPoints(const Drawing& drawing, const Entity& entity, std::vector<glm::dvec3>& out);
// Appends the points where lines from q touch a circle or arc.
void tangentPoints(const Drawing& drawing, const Entity& entity, const glm::dvec3& q, std::vector<glm::dvec3>& out);
// The enclosed area of circles, whole ellipses and closed splines and polylines (any plane).
bool entityArea(const Drawing& drawing, const Entity& entity, double& area);

// Points along the entity's chain.
std::vector<glm::dvec3> divideEntity(const Drawing& drawing, const Entity& entity, int count);
std::vector<glm::dvec3> measureEntity(const Drawing& drawing, const Entity& entity, double step);
glm::dvec3 pointAtLength(const Drawing& drawing, const Entity& entity, double length);
// The length along the chain to the chain point nearest q; *total gets the chain's length.
double lengthToNearest(const Drawing& drawing, const Entity& entity, const glm::dvec3& q, double* total = nullptr);

// The point ids the listed entities use, each once, in the order first met; ids of no entity are skipped.
std::vector<std::uint32_t> entityPointIds(const Drawing& drawing, const std::vector<std::uint32_t>& entityIds);

// --- without a drawing ---
double chainLength(const std::vector<glm::dvec3>& chain);
std::vector<glm::dvec3> pointsAtLengths(const std::vector<glm::dvec3>& chain, const std::vector<double>& lengths);
glm::dvec3 nearestOnSegment(const glm::dvec3& start, const glm::dvec3& end, const glm::dvec3& q,
                            double* fraction = nullptr);
// Parameters of the closest points of P1 + s d1 and P2 + t d2; each clamped to [0, 1] when asked.
void closestParams(const glm::dvec3& p1, const glm::dvec3& d1, const glm::dvec3& p2, const glm::dvec3& d2,
                   bool clampFirst, bool clampSecond, double& s, double& t);
// The same for two segments, both clamped or both free; handles zero-length segments.
void closestSegmentParams(const glm::dvec3& p1, const glm::dvec3& d1, const glm::dvec3& p2, const glm::dvec3& d2,
                          bool clamp, double& s, double& t);
// Uniform Catmull-Rom point on span i (from point i to i + 1) at t in [0, 1].
glm::dvec3 catmullRomPoint(const std::vector<glm::dvec3>& points, bool closed, std::size_t span, double t);

}  // namespace zelt::draw
