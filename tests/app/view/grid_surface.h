#pragma once
// The surfaces the view's surface tests start from: a level 9 x 9 grid of 1 m, alone or resampled against four
// lines of the drawing round it.
#include "scene/surface3d.h"
#include "scene/vr_shared.h"

#include <cstdint>

namespace zelt::test {

// The grid from (x0, y0): its vertices also its base vertices, its outline's edges found.
inline Surface3d gridSurface(double x0, double y0)
{
    Surface3d s;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) s.vertices.push_back({x0 + i, y0 + j, 0.0});
    for (std::uint32_t j = 0; j < 8; ++j)
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t a = j * 9 + i;
            s.triangles.push_back({a, a + 1, a + 10});
            s.triangles.push_back({a, a + 10, a + 9});
        }
    s.baseVertices = s.vertices;
    s.gridSpacing = 1.0;
    s.rebuildBoundaryEdges();
    return s;
}

// The grid from (x0, y0) added to the scene with its boundary lines the drawing's four lines of its outline.
inline void addSurfaceAgainstFourLines(VrShared& scene, double x0, double y0)
{
    const glm::dvec3 c[4] = {{x0, y0, 0}, {x0 + 8, y0, 0}, {x0 + 8, y0 + 8, 0}, {x0, y0 + 8, 0}};
    Surface3d s = gridSurface(x0, y0);
    s.planePoint = s.vertices[0];
    for (int k = 0; k < 4; ++k) {
        s.boundaryLines.push_back({c[k], c[(k + 1) % 4]});
        scene.editDrawing([&](draw::Drawing& d) {
            d.addLine(d.weldPoint(c[k], 1e-9, "0"), d.weldPoint(c[(k + 1) % 4], 1e-9, "0"), "0");
            return true;
        });
    }
    scene.surfaces.push_back(s);
}

}  // namespace zelt::test
