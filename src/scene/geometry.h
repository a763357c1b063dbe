#pragma once
// Small vector and curve helpers shared by the drawing operations, the tessellation, snaps and exporters.
#include <glm/vec3.hpp>

namespace zelt {

// v / |v|, or (0, 0, 1) when |v| is not above 1e-15 or not finite.
glm::dvec3 unitOrZ(const glm::dvec3& v);

// A unit vector perpendicular to v: the helper axis (1, 0, 0), or (0, 1, 0) when v runs mostly along x,
// minus its projection on v.
glm::dvec3 perpendicularUnit(const glm::dvec3& v);

// True when every component is finite.
bool isFinite(const glm::dvec3& v);

}  // namespace zelt

namespace zelt::draw {

// The circle through three points; false when they are collinear or coincident (relative to their size).
bool circleThroughThreePoints(const glm::dvec3& p1, const glm::dvec3& p2, const glm::dvec3& p3,
                              glm::dvec3& centre, glm::dvec3& normal, double& radius);

// The arc from start through middle to end: points are centre + radius (cos t X + sin t Y) for t from 0 to
// the signed sweep.
bool arcFromThreePoints(const glm::dvec3& start, const glm::dvec3& middle, const glm::dvec3& end,
                        glm::dvec3& centre, double& radius, glm::dvec3& axisX, glm::dvec3& axisY,
                        double& sweep);

struct EllipseFrame {
    glm::dvec3 c{0.0};
    glm::dvec3 u{1.0, 0.0, 0.0};
    glm::dvec3 v{0.0, 1.0, 0.0};
    glm::dvec3 n{0.0, 0.0, 1.0};
    double a = 0.0;
    double b = 0.0;
    double start = 0.0;
    double end = 0.0;
    bool whole = false;

    glm::dvec3 pointAt(double t) const;
};

}  // namespace zelt::draw
