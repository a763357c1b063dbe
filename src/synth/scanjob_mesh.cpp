// The triangle primitives of the scan-job world and its surface-kind table.
#include "synth/scanjob_model.h"

#include <cmath>

namespace zelt {

// The kind is the row number, so the rows must stay in the order of the kind constants. The table
// is built once, on the first call, and the returned reference stays valid until the program ends.
const SurfaceInfo& surfaceInfo(std::uint8_t kind)
{
    static const SurfaceInfo table[kSurfaceKindCount] = {
        {"wall_exterior", {205, 192, 170}, 0.55f, 6, false}, {"wall_interior", {236, 233, 226}, 0.70f, 6, false},
        {"floor", {168, 136, 104}, 0.45f, 6, false},         {"ceiling", {246, 246, 246}, 0.75f, 6, false},
        {"roof", {122, 62, 52}, 0.35f, 6, false},            {"ground", {112, 124, 72}, 0.30f, 2, false},
        {"road", {72, 72, 74}, 0.15f, 11, false},            {"trunk", {92, 62, 40}, 0.30f, 5, false},
        {"canopy", {52, 122, 46}, 0.25f, 5, false},          {"bush", {62, 142, 60}, 0.25f, 4, false},
        {"glass", {150, 190, 210}, 0.20f, 6, true},          {"wood", {150, 105, 60}, 0.40f, 1, false},
        {"fabric", {90, 100, 160}, 0.35f, 1, false},         {"metal", {170, 172, 178}, 0.65f, 1, false},
        {"plastic", {200, 60, 60}, 0.50f, 1, false},
    };
    // A kind past the end gets row 0, the exterior wall, instead of a read outside the table.
    return table[kind < kSurfaceKindCount ? kind : 0];
}

// Each face is two triangles, twelve in all. Corner a must hold the smaller coordinate on each
// axis: the corner order then turns the normals outward, while swapping a and b on a single axis
// would turn them inward.
void TriMesh::addBox(Vec3 a, Vec3 b, std::uint8_t k)
{
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    addTri({ax, ay, az}, {ax, by, az}, {bx, by, az}, k);
    addTri({ax, ay, az}, {bx, by, az}, {bx, ay, az}, k);
    addTri({ax, ay, bz}, {bx, ay, bz}, {bx, by, bz}, k);
    addTri({ax, ay, bz}, {bx, by, bz}, {ax, by, bz}, k);
    addTri({ax, ay, az}, {bx, ay, az}, {bx, ay, bz}, k);
    addTri({ax, ay, az}, {bx, ay, bz}, {ax, ay, bz}, k);
    addTri({bx, by, az}, {ax, by, az}, {ax, by, bz}, k);
    addTri({bx, by, az}, {ax, by, bz}, {bx, by, bz}, k);
    addTri({ax, ay, az}, {ax, ay, bz}, {ax, by, bz}, k);
    addTri({ax, ay, az}, {ax, by, bz}, {ax, by, az}, k);
    addTri({bx, ay, az}, {bx, by, az}, {bx, by, bz}, k);
    addTri({bx, ay, az}, {bx, by, bz}, {bx, ay, bz}, k);
}

// The side takes 2n triangles and the caps another 2n, so 12 facets without caps give 24. The
// point c is the centre of the bottom circle, not of the body.
void TriMesh::addCylinder(Vec3 c, double r, double h, int n, std::uint8_t k, bool caps)
{
    if (n < 1) return;
    const Vec3 top{c.x, c.y, c.z + h};
    for (int i = 0; i < n; ++i) {
        // The end angle of a facet is computed by the same expression as the start angle of the
        // next one, so neighbours share identical corners and no crack opens between them.
        const double q0 = 2 * M_PI * i / n, q1 = 2 * M_PI * (i + 1) / n;
        const Vec3 P0{c.x + r * std::cos(q0), c.y + r * std::sin(q0), c.z};
        const Vec3 P1{c.x + r * std::cos(q1), c.y + r * std::sin(q1), c.z};
        const Vec3 P0t{P0.x, P0.y, c.z + h}, P1t{P1.x, P1.y, c.z + h};
        addTri(P0, P1, P1t, k);
        addTri(P0, P1t, P0t, k);
        if (caps) {
            addTri(top, P0t, P1t, k);
            addTri(c, P1, P0, k);
        }
    }
}

// The angle p runs from the top pole (0) to the bottom pole (pi) in m bands, q runs around in n
// steps. The two pole bands give one triangle per step, the others two, so the total is 2n(m - 1);
// with m = 1 nothing is added.
void TriMesh::addEllipsoid(Vec3 c, double rx, double ry, double rz, int m, int n, std::uint8_t k)
{
    auto point = [&](double p, double q) {
        return Vec3{c.x + rx * std::sin(p) * std::cos(q), c.y + ry * std::sin(p) * std::sin(q), c.z + rz * std::cos(p)};
    };
    for (int i = 0; i < m; ++i) {
        const double p0 = M_PI * i / m, p1 = M_PI * (i + 1) / m;
        for (int j = 0; j < n; ++j) {
            const double q0 = 2 * M_PI * j / n, q1 = 2 * M_PI * (j + 1) / n;
            const Vec3 A = point(p0, q0), B = point(p1, q1), C = point(p1, q0), E = point(p0, q1);
            // In the top band A and E are both the pole, in the bottom band B and C are: each band keeps the
            // triangle that still has three distinct corners, so the caps close.
            if (i < m - 1) addTri(A, C, B, k);
            if (i > 0) addTri(A, B, E, k);
        }
    }
}

// The rectangle is the footprint, already turned and placed by the caller; heights are fixed and
// start at the floor, z = 0. The type numbers are the row numbers of kFurniture in
// scanjob_model.cpp, so both must change together.
void TriMesh::addFurniture(int type, double x0, double y0, double x1, double y1)
{
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    auto legs = [&](double size, double height, double inset, double farInset) {
        // Bit 0 of k picks the x side and k < 2 the y side. A leg grows from its lower corner, so
        // farInset has to include the leg size: 0.16 is the 0.1 inset plus the 0.06 leg.
        for (int k = 0; k < 4; ++k) {
            const double x = (k % 2 == 0) ? x0 + inset : x1 - farInset;
            const double y = (k < 2) ? y0 + inset : y1 - farInset;
            addBox({x, y, 0}, {x + size, y + size, height}, kWood);
        }
    };
    switch (type) {
    case 0:
        addBox({x0, y0, 0.70}, {x1, y1, 0.74}, kWood);
        legs(0.06, 0.70, 0.1, 0.16);
        break;
    case 1:
        addBox({x0, y0, 0.42}, {x1, y1, 0.46}, kWood);
        addBox({x0, y1 - 0.05, 0.46}, {x1, y1, 0.95}, kWood);
        legs(0.05, 0.42, 0.0, 0.05);
        break;
    case 2:
        addBox({x0, y0, 0}, {x1, y1, 0.35}, kWood);
        addBox({x0 + 0.03, y0 + 0.03, 0.35}, {x1 - 0.03, y1 - 0.03, 0.55}, kFabric);
        break;
    case 3:
        addBox({x0, y0, 0}, {x1, y1, 2.0}, kWood);
        break;
    case 4:
        addBox({x0, y0, 0}, {x0 + 0.03, y1, 1.8}, kWood);
        addBox({x1 - 0.03, y0, 0}, {x1, y1, 1.8}, kWood);
        // Shelf undersides lie at 0.05, 0.50, 0.95 and 1.40.
        for (int k = 0; k < 4; ++k) addBox({x0, y0, 0.05 + 0.45 * k}, {x1, y1, 0.08 + 0.45 * k}, kWood);
        break;
    case 5:
        addCylinder({cx, cy, 0}, (x1 - x0) / 2, 0.6, 16, kMetal, true);
        break;
    case 6:
        addBox({x0, y0, 0}, {x1, y1, 0.6}, kPlastic);
        break;
    case 7:
        // The radius is fixed and ignores the rectangle, so it fits only the 0.6 by 0.6 footprint
        // of this type; the centre at 0.3 lets it rest on the floor.
        addEllipsoid({cx, cy, 0.3}, 0.3, 0.3, 0.3, 10, 16, kPlastic);
        break;
    default:
        addBox({x0, y0, 0.72}, {x1, y1, 0.76}, kWood);
        addBox({x0, y0, 0}, {x0 + 0.04, y1, 0.72}, kWood);
        addBox({x1 - 0.04, y0, 0}, {x1, y1, 0.72}, kWood);
        break;
    }
}

}  // namespace zelt
