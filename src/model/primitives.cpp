/*
 * Builds nine kinds of primitive as vertices, faces and loose edges. makePrimitive replaces or
 * limits unusable sizes, then one builder function works in local coordinates while Builder moves
 * each vertex into the placement's frame. Faces name vertices by the order in which they were
 * added, so the vertex loops and the index formulas of a function must be changed together.
 * Corners run counter-clockwise seen from outside, provided the placement's axes are right-handed.
 */
#include "model/primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/vec2.hpp>

namespace zelt {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Holds the mesh being built and the frame it is built in. The axes are used as given, without
// normalising, so their lengths scale the result.
struct Builder {
    MeshGeom mesh;
    glm::dvec3 origin, u, v, w;

    explicit Builder(const PrimitivePlacement& p)
        : origin(p.location[0], p.location[1], p.location[2]),
          u(p.axisX[0], p.axisX[1], p.axisX[2]),
          v(p.axisY[0], p.axisY[1], p.axisY[2]),
          w(p.axisZ[0], p.axisZ[1], p.axisZ[2])
    {
    }
    std::int32_t vertex(double a, double b, double c)
    {
        mesh.verts.push_back(origin + a * u + b * v + c * w);
        return std::int32_t(mesh.verts.size() - 1);
    }
    // Point i of n on a circle about the local Z axis, starting on X and turning towards Y: with n
    // = 4, i = 1 lies on the Y axis.
    std::int32_t around(double radius, int i, int n, double height)
    {
        const double t = i * kTwoPi / n;
        return vertex(radius * std::cos(t), radius * std::sin(t), height);
    }
    void face(std::vector<std::int32_t> corners) { mesh.faces.push_back(std::move(corners)); }
};

// Has to run before the limits: std::max(NaN, 1e-6) returns NaN, because the comparison is false.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

void ringEdges(MeshGeom& mesh, std::int32_t first, int n)
{
    // The remainder closes the loop: first = 4 and n = 4 give 4-5, 5-6, 6-7 and 7-4.
    for (int j = 0; j < n; ++j) mesh.edges.emplace_back(first + j, first + (j + 1) % n);
}

// Serves both cylinder and cone, centred on the local origin; h is the bottom radius.
void buildCylinder(Builder& b, double h, double depth, double topRadius, int n, bool fill)
{
    const double e = std::max(depth, 1e-6) / 2.0;
    const std::int32_t bottom = std::int32_t(b.mesh.verts.size());
    for (int j = 0; j < n; ++j) b.around(h, j, n, -e);
    // A top radius near zero becomes one vertex, since a ring there would collapse into faces
    // without area.
    const bool apex = topRadius < 1e-9;
    const std::int32_t top = std::int32_t(b.mesh.verts.size());
    if (apex)
        b.vertex(0, 0, e);
    else
        for (int j = 0; j < n; ++j) b.around(topRadius, j, n, e);
    for (int j = 0; j < n; ++j) {
        const int k = (j + 1) % n;
        if (apex)
            b.face({bottom + j, bottom + k, top});
        else
            b.face({bottom + j, bottom + k, top + k, top + j});
    }
    if (fill) {
        std::vector<std::int32_t> cap;
        // Taken backwards so that the bottom cap faces down, away from the body.
        for (int j = n - 1; j >= 0; --j) cap.push_back(bottom + j);
        b.face(cap);
        if (!apex) {
            cap.clear();
            for (int j = 0; j < n; ++j) cap.push_back(top + j);
            b.face(cap);
        }
    } else {
        // Without caps the open rims are recorded as edge loops; an apex has no rim.
        ringEdges(b.mesh, bottom, n);
        if (!apex) ringEdges(b.mesh, top, n);
    }
}

void buildSphere(Builder& b, double h, int n, int rings)
{
    const int r = std::max(rings, 2);
    const std::int32_t topPole = b.vertex(0, 0, h);
    for (int i = 1; i < r; ++i) {
        const double p = i * std::numbers::pi / r;
        for (int j = 0; j < n; ++j) b.around(h * std::sin(p), j, n, h * std::cos(p));
    }
    const std::int32_t bottomPole = b.vertex(0, 0, -h);
    // The top pole is vertex 0, ring i starts at 1 + (i - 1) * n, and j % n joins the seam. This
    // relies on the mesh being empty at the start. With n = 32 and r = 16 the bottom pole is
    // vertex 481.
    const auto ring = [&](int i, int j) { return 1 + (i - 1) * n + j % n; };
    for (int j = 0; j < n; ++j) b.face({topPole, ring(1, j), ring(1, j + 1)});
    // With r = 2 there is a single ring, so this loop does nothing and the two fans of triangles
    // meet there.
    for (int i = 1; i + 1 < r; ++i)
        for (int j = 0; j < n; ++j) b.face({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1)});
    for (int j = 0; j < n; ++j) b.face({ring(r - 1, j), bottomPole, ring(r - 1, j + 1)});
}

void buildTorus(Builder& b, double major, double tubeRadius, int n, int rings)
{
    // A tube radius of zero or less means a quarter of the major radius. The cap at 0.99 keeps the
    // hole open: major 1 with tube 5 gives 0.99.
    double t = tubeRadius > 0 ? tubeRadius : major * 0.25;
    t = std::max(std::min(t, 0.99 * major), 1e-6);
    const int m = std::max(rings, 3);
    for (int i = 0; i < n; ++i) {
        const double a = i * kTwoPi / n;
        for (int j = 0; j < m; ++j) {
            const double c = j * kTwoPi / m;
            const double rr = major + t * std::cos(c);
            b.vertex(rr * std::cos(a), rr * std::sin(a), t * std::sin(c));
        }
    }
    // Both remainders wrap, so the last ring joins the first and each tube section closes on
    // itself.
    const auto at = [&](int i, int j) { return std::int32_t((i % n) * m + j % m); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) b.face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
}

void buildGrid(Builder& b, double s, int k)
{
    // k cells a side need k + 1 vertices a side: s = 2 and k = 10 give 121 vertices from -1 to 1,
    // 0.2 apart, and 100 faces.
    const double h = s / 2.0;
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k; ++j) b.vertex(i * s / k - h, j * s / k - h, 0);
    const auto at = [&](int i, int j) { return std::int32_t(i * (k + 1) + j); };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) b.face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
}

void buildStairs(Builder& b, double run, double depth, double width, int k)
{
    const double rise = std::max(depth, 1e-6);
    const double w = width > 0 ? width : 1.0;
    // The side view, with x along the run and y as height. Two steps over run 3 and rise 2.8 give
    // (0,0), (0,1.4), (1.5,1.4), (1.5,2.8), (3,2.8), (3,0).
    std::vector<glm::dvec2> profile{{0, 0}};
    for (int i = 0; i < k; ++i) {
        profile.emplace_back(i * run / k, (i + 1) * rise / k);
        profile.emplace_back((i + 1) * run / k, (i + 1) * rise / k);
    }
    profile.emplace_back(run, 0);
    double turning = 0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const glm::dvec2& p = profile[i];
        const glm::dvec2& q = profile[(i + 1) % profile.size()];
        // Sums to twice the outline's area, positive when it runs clockwise. Reversing it then
        // makes the front face look along -Y, and the back and side faces below depend on that
        // same direction.
        turning += (p.y - q.y) * (q.x + p.x);
    }
    if (turning > 0) std::reverse(profile.begin(), profile.end());
    const std::int32_t count = std::int32_t(profile.size());
    for (const auto& p : profile) b.vertex(p.x, 0, p.y);
    // The second copy is offset by `count`, so vertex j at the front pairs with count + j at the
    // back.
    for (const auto& p : profile) b.vertex(p.x, w, p.y);
    std::vector<std::int32_t> front, back;
    for (std::int32_t j = 0; j < count; ++j) front.push_back(j);
    for (std::int32_t j = count - 1; j >= 0; --j) back.push_back(count + j);
    b.face(front);
    b.face(back);
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int32_t k2 = (j + 1) % count;
        b.face({k2, j, count + j, count + k2});
    }
}

}  // namespace

PrimitiveSpec primitiveDefaults(int kind)
{
    PrimitiveSpec spec;
    spec.kind = kind;
    spec.size = 2;
    spec.depth = 2;
    spec.radius2 = 0;
    spec.segments = 32;
    spec.rings = 16;
    spec.fill = true;
    // radius2 and segments change meaning with the kind: tube radius for 6, cells a side for 7,
    // and width and number of steps for 8.
    if (kind == 6) {
        spec.segments = 48;
        spec.radius2 = 0.25;
        spec.rings = 12;
    } else if (kind == 7) {
        spec.segments = 10;
    } else if (kind == 8) {
        spec.size = 3;
        spec.depth = 2.8;
        spec.radius2 = 1.2;
        spec.segments = 16;
    }
    return spec;
}

MeshGeom makePrimitive(const PrimitiveSpec& spec, const PrimitivePlacement& placement)
{
    if (spec.kind < 0 || spec.kind > 8) return {};
    const PrimitiveSpec defaults = primitiveDefaults(spec.kind);
    const double size = finiteOr(spec.size, defaults.size);
    const double depth = finiteOr(spec.depth, defaults.depth);
    const double radius = finiteOr(spec.radius2, defaults.radius2);
    // Capped here and raised to a minimum below: 5000 segments become 4096, while 1 gives n = 3
    // for round shapes and k = 1 for cells and steps.
    const int segments = std::min(spec.segments, kPrimitiveMaxSegments);
    const int rings = std::min(spec.rings, kPrimitiveMaxSegments);
    const double s = std::max(size, 1e-6);
    const double h = s / 2.0;
    const int n = std::max(segments, 3);
    const int k = std::max(segments, 1);

    Builder b(placement);
    switch (spec.kind) {
    case 0:
        b.vertex(-h, -h, 0), b.vertex(h, -h, 0), b.vertex(h, h, 0), b.vertex(-h, h, 0);
        b.face({0, 1, 2, 3});
        break;
    case 1:
        // Vertices 0 to 3 form the bottom and 4 to 7 the top in the same order, so i + 4 stands
        // above i.
        for (double z : {-h, h}) b.vertex(-h, -h, z), b.vertex(h, -h, z), b.vertex(h, h, z), b.vertex(-h, h, z);
        b.face({0, 3, 2, 1}), b.face({4, 5, 6, 7}), b.face({0, 1, 5, 4});
        b.face({1, 2, 6, 5}), b.face({2, 3, 7, 6}), b.face({3, 0, 4, 7});
        break;
    case 2: {
        for (int i = 0; i < n; ++i) b.around(h, i, n, 0);
        if (spec.fill) {
            std::vector<std::int32_t> all;
            for (int i = 0; i < n; ++i) all.push_back(i);
            b.face(all);
        } else {
            ringEdges(b.mesh, 0, n);
        }
        break;
    }
    case 3: buildSphere(b, h, n, rings); break;
    case 4: buildCylinder(b, h, depth, h, n, spec.fill); break;
    // A negative top radius reads as zero, which gives a pointed cone.
    case 5: buildCylinder(b, h, depth, std::max(radius, 0.0), n, spec.fill); break;
    case 6: buildTorus(b, h, radius, n, rings); break;
    case 7: buildGrid(b, s, k); break;
    case 8: buildStairs(b, s, depth, radius, k); break;
    }
    // A member of a local object is not moved implicitly, so without std::move the mesh would be
    // copied.
    return std::move(b.mesh);
}

}  // namespace zelt
