/*
 * Collects triangles from the meshed lines and the given surfaces into one set and picks the
 * points within a height band of them. addMesh may run several times, buildGrid after the last of
 * them, because the cell size comes from the finished set. Triangles are kept as floats relative
 * to the origin passed in, so the points must use that same reference.
 */
#include "analysis/water_select.h"

#include <algorithm>
#include <cmath>

namespace zelt::water {

void WaterTriangles::addMesh(const std::vector<double>& vertices, const std::vector<std::uint32_t>& idx,
                             const std::array<double, 3>& o)
{
    const std::size_t n = vertices.size() / 3;
    if (idx.size() < 3) return;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        if (idx[t] >= n || idx[t + 1] >= n || idx[t + 2] >= n) continue;
        float c[3][3];
        // The reference is subtracted in double before narrowing: near 5,000,000 a float moves in
        // steps of 0.5, which would distort small triangles.
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) c[k][a] = float(vertices[3 * idx[t + std::size_t(k)] + std::size_t(a)] - o[std::size_t(a)]);
        const float D = std::max({std::fabs(c[1][0] - c[0][0]), std::fabs(c[1][1] - c[0][1]), std::fabs(c[2][0] - c[0][0]),
                                  std::fabs(c[2][1] - c[0][1])});
        const float E = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[1][1] - c[0][1]) * (c[2][0] - c[0][0]);
        // E is twice the signed plan area and D the longest x or y extent of the two sides at
        // corner 0, so the limit scales with size: at D = 10, |E| must exceed 0.0001. Written
        // negated, the test also drops corners with NaN in plan.
        if (!(D > 0) || !(std::fabs(E) > 0.000001f * D * D)) continue;
        GridTriangle g;
        if (makeGridTriangle(c[0], c[1], c[2], g)) triangles.push_back(g);
    }
}

void WaterTriangles::buildGrid()
{
    grid = TriangleGrid{};
    if (triangles.empty()) return;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    double area = 0;
    for (const GridTriangle& t : triangles) {
        minX = std::min(minX, t.minX), minY = std::min(minY, t.minY);
        maxX = std::max(maxX, t.maxX), maxY = std::max(maxY, t.maxY);
        // The inverse's determinant is one over twice the area: legs of 2 and 2 give 0.25, and 0.5
        // / 0.25 = 2.
        const double det = double(t.ux) * t.vy - double(t.uy) * t.vx;  // of the inverse edge matrix
        if (det != 0) area += 0.5 / std::fabs(det);
    }
    const double W = std::max(double(maxX - minX), 0.001), H = std::max(double(maxY - minY), 0.001);
    const double cell = std::max({0.001, std::sqrt(W * H / 16000000.0), 2 * std::sqrt(2 * area / double(triangles.size()))});
    grid = buildTriangleGrid(triangles, float(cell));
}

bool selectWaterPoints(const std::vector<LimitSegment>& lines, const std::vector<double>& surfaceVertices,
                       const std::vector<std::uint32_t>& surfaceTriangles, const std::array<double, 3>& origin,
                       const std::vector<OctPoint>& points, std::size_t pointCount, float above, float below,
                       WaterSelection& out, std::string* error, LengthText lengths)
{
    out = WaterSelection{};
    WaterTriangles water;
    if (!lines.empty()) {
        // A surface too fine for the point limit is tried again at twice the spacing, up to 64 m.
        for (double spacing = 2; spacing <= 64; spacing *= 2) {
            WaterMesh mesh;
            std::string why;
            if (meshWaterSurface(lines, spacing, 2000000, mesh, &why, lengths)) {
                water.addMesh(mesh.points, mesh.triangles, origin);
                out.linesLeftOut.clear();
                break;
            }
            out.linesLeftOut = why;
            // Matches the wording of meshWaterSurface's point-limit error; its other failures end
            // the loop with their reason kept.
            if (why.find("points") == std::string::npos) break;
        }
    }
    // Runs even when the lines failed: the surfaces alone then carry the selection, and
    // linesLeftOut still tells why.
    if (!surfaceVertices.empty()) water.addMesh(surfaceVertices, surfaceTriangles, origin);
    water.buildGrid();
    if (water.triangles.empty()) {
        if (error)
            *error = out.linesLeftOut.empty() ? "the lines and surfaces have no area" : "the lines: " + out.linesLeftOut;
        return false;
    }
    const std::size_t n = std::min(pointCount, points.size());
    if (n == points.size()) {
        out.indices = selectInBand(points, water.grid, std::max(above, 0.0f), std::max(below, 0.0f));
    } else {
        const std::vector<OctPoint> head(points.begin(), points.begin() + std::ptrdiff_t(n));
        out.indices = selectInBand(head, water.grid, std::max(above, 0.0f), std::max(below, 0.0f));
    }
    return true;
}

}  // namespace zelt::water
