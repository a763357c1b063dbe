#pragma once
// The records the roof analysis, the roof models and the building meshes share: a roof model (a footprint's
// area divided into planar faces over shared corners), the roof grid a model is read from, the closed mesh of a
// building, and the sums of a least-squares plane.
#include "analysis/buildings/ring_geometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelt::buildings {

// (a, b, c): z = a x + b y + c.
using Plane = std::array<double, 3>;
using Point3 = std::array<double, 3>;

inline double planeHeight(const Plane& p, double x, double y)
{
    return p[0] * x + p[1] * y + p[2];
}

// One planar face of a roof: rings of corner indices (outer counter-clockwise, holes clockwise) and the plane
// z = a x + b y + c with x, y relative to the model's origin.
struct RoofFace {
    std::vector<std::int32_t> outer;
    std::vector<std::vector<std::int32_t>> holes;
    double a = 0, b = 0, c = 0;
};

struct RoofModel {
    std::int32_t footprint = -1;      // index into the run's footprints, set by the caller
    Point2 origin{0.0, 0.0};          // the local frame of the planes
    std::vector<Point2> corners;      // run frame (local position plus origin)
    std::vector<RoofFace> faces;
    bool flat = false;
};

// What the roof analysis of a block hands to the roof model of each of its footprints.
struct RoofGridView {
    double x0 = 0, y0 = 0;              // origin of the roof grid, the models' local frame
    double cell = 0;                    // roof cell size
    std::int32_t columns = 0, rows = 0;
    std::vector<std::int32_t> labels;   // per cell (row-major) a face index into planes, -1 none
    std::vector<float> heights;         // per cell the top height of its points, NaN where none
    std::vector<Plane> planes;          // local to (x0, y0); cell (i, j) has its centre at ((i + 0.5), (j + 0.5)) cell
};

// Kinds of mesh faces.
enum : std::uint8_t { kRoofFace = 0, kOuterWall = 1, kFloor = 2, kStepWall = 3 };

// A building's closed mesh in the cloud's frame; faces counter-clockwise seen from outside.
struct BuildingMesh {
    std::vector<Point3> vertices;
    std::vector<std::vector<std::uint32_t>> faces;
    std::vector<std::uint8_t> kinds;  // one per face
};

// Sums of a point set for the least-squares plane z = a x + b y + c.
struct PlaneSums {
    double n = 0, sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0, szz = 0;

    void add(double x, double y, double z);
    PlaneSums& operator+=(const PlaneSums& other);
    // False with fewer than 3 points or when the points' (x, y) are (nearly) collinear.
    bool fit(Plane& plane) const;
    // Root mean square of z - (a x + b y + c) over the summed points.
    double rms(const Plane& plane) const;
};

}  // namespace zelt::buildings
