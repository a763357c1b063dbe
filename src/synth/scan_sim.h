#pragma once
// The simulated terrestrial scanner: a bounding-volume hierarchy over the world's triangles, a closest-hit
// query, and the sweep of a station's beam grid that follows beams through glass and turns hits into noisy
// returns. Every beam column draws from its own engine, seeded from the station seed and the column, so a
// station's points are the same whatever number of threads scans it.
#include <array>
#include <cstdint>
#include <vector>

#include "synth/scanjob_model.h"
#include "synth/synth_las.h"

namespace zelt {

struct BvhNode {
    double boxMin[3] = {1e30, 1e30, 1e30};
    double boxMax[3] = {-1e30, -1e30, -1e30};
    std::uint32_t left = 0, right = 0, first = 0, count = 0;
};

struct ScanBvh {
    std::vector<BvhNode> nodes;
    std::vector<std::uint32_t> order;
    std::vector<std::array<double, 6>> triBoxes;
    std::vector<Vec3> centroids;
    const TriMesh* mesh = nullptr;

    bool closestHit(Vec3 o, Vec3 d, double tMin, double tMax, double& t, std::uint32_t& tri) const;
};

void buildScanBvh(ScanBvh& bvh, const ScanJobModel& model);
void splitScanBvhNode(ScanBvh& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t end);
inline bool bvhClosestHit(const ScanBvh& bvh, Vec3 o, Vec3 d, double tMin, double tMax, double& t,
                          std::uint32_t& tri)
{
    return bvh.closestHit(o, d, tMin, tMax, t, tri);
}

struct ScanStats {
    std::uint64_t beams = 0, hits = 0, outliers = 0, dropouts = 0;
};

using Mat3 = std::array<double, 9>;
Vec3 mat3Apply(const Mat3& m, Vec3 v);
Mat3 mat3Mul(const Mat3& a, const Mat3& b);
Mat3 rotX(double a);
Mat3 rotY(double a);
Mat3 rotZ(double a);

// Scans one station on `threads` workers (0: the hardware's count, at most 16); the points replace `points`
// in column order and the counters are added to `stats`.
void scanStation(const ScanBvh& bvh, const ScanJobParams& params, const Station& station, int columns, int rows,
                 double rangeScale, std::uint64_t seed, std::vector<ScanPoint>& points, ScanStats& stats,
                 int threads = 0);

}  // namespace zelt
