/*
 * Builds small Surface3d meshes in memory and reduces surfaces to values a test can compare. Both
 * builders fill vertices and triangles, copy the vertices to baseVertices and set gridSpacing
 * before calling rebuildBoundaryEdges. A surface can then be turned into the document writer's
 * text or into its area in plan.
 */
#pragma once
// Grid and random surfaces for the surface engine tests.
#include <random>
#include <string>

#include "model/delaunay2d.h"
#include "project/document_io.h"
#include "scene/surface3d.h"

namespace zelt::test {

// n x n vertices `step` apart (vertex j * n + i at (i, j) * step), two triangles a cell, height h(x, y).
template <class Height>
Surface3d gridSurface(int n, double step, Height h)
{
    Surface3d s;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) s.vertices.push_back({i * step, j * step, h(i * step, j * step)});
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // Corners run round the cell from its low corner, and both triangles share the
            // diagonal a-c. With n = 3, cell (1, 0) gives a = 1, b = 2, c = 5, d = 4.
            const auto a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n) + 1, d = a + std::uint32_t(n);
            s.triangles.push_back({a, b, c});
            s.triangles.push_back({a, c, d});
        }
    s.baseVertices = s.vertices;
    s.gridSpacing = step;
    // Reads the first vertex, so n must be at least 1.
    s.planePoint = s.vertices[0];
    s.rebuildBoundaryEdges();
    return s;
}

inline Surface3d flatGrid(int n, double step)
{
    return gridSurface(n, step, [](double, double) { return 0.0; });
}

inline Surface3d randomSurface(std::uint32_t seed, int points)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(0, 50), z(-2, 2);
    Surface3d s;
    PlanePoints plan;
    for (int i = 0; i < points; ++i) {
        s.vertices.push_back({d(rng), d(rng), z(rng)});
        plan.push_back({s.vertices.back().x, s.vertices.back().y});
    }
    // plan holds one entry per vertex in the same order, so the returned indices serve as vertex
    // indices unchanged.
    s.triangles = delaunay2d(plan);
    s.baseVertices = s.vertices;
    s.gridSpacing = 0.5;
    s.rebuildBoundaryEdges();
    return s;
}

inline std::string saved(const Surface3d& s)
{
    std::string out;
    docio::writeSurfaces(out, {s});
    return out;
}

inline double planArea(const Surface3d& s)
{
    double a = 0;
    for (const auto& t : s.triangles) {
        const auto &p = s.baseVertices[t[0]], &q = s.baseVertices[t[1]], &r = s.baseVertices[t[2]];
        // Half the cross product in x and y; the absolute value makes the winding irrelevant, and
        // overlapping triangles would count twice.
        a += 0.5 * std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
    }
    return a;
}

}  // namespace zelt::test
