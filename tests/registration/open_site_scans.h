#pragma once
// Test scenes of the range stretch: points stretched about their scanner, a scan with its normals and tree, and an
// open site of a few upright faces on level ground as a scanner sees it and as an even grid.
#include <array>
#include <cmath>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "registration/icp_cloud.h"
#include "registration/knn_normals.h"

namespace zelt::test {

using Station = std::array<double, 3>;

// The points stretched about `station` by 1 + scale.
inline std::vector<float> stretched(std::vector<float> xyz, const Station& station, double scale)
{
    for (std::size_t i = 0; i < xyz.size(); ++i)
        xyz[i] = float(station[i % 3] + (1 + scale) * (xyz[i] - station[i % 3]));
    return xyz;
}

struct StretchScan {
    std::vector<float> points, normals;
    KdTree tree;
    StretchScan(std::vector<float> xyz, const Station& station) : points(std::move(xyz))
    {
        tree.build(points.data(), int(points.size() / 3));
        normals.assign(points.size(), 0.0f);
        estimateNormalsKnn(points.size() / 3, {12, &points, &tree, &normals, station});
    }
};

// An open site's upright faces (x0, y0) to (x1, y1), z from 0 to 3 m, on level ground.
struct Face {
    double x0, y0, x1, y1;
};
const Face kSite[] = {{6, -6, 6, -1}, {30, 4, 30, 10}, {4, 8, 12, 8}, {4, -8, 12, -8}};
constexpr double kFaceHeight = 3, kFarthest = 40;

// The site as a scanner at `station` sees it: one return a beam on a grid of `step` radians, the nearest face or
// the ground; the points crowd about the scanner as a scan's do.
inline std::vector<float> scanOfSite(const Station& station, double step)
{
    std::vector<float> xyz;
    for (double azimuth = -1.75; azimuth < 1.75; azimuth += step)
        for (double elevation = -0.8; elevation < 0.5; elevation += step) {
            const double d[3] = {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                                 std::sin(elevation)};
            double best = d[2] < 0 ? -station[2] / d[2] : kFarthest;
            for (const Face& f : kSite) {
                // Where the beam meets the face's vertical plane, along its length u in [0, 1].
                const double ex = f.x1 - f.x0, ey = f.y1 - f.y0;
                const double den = d[0] * ey - d[1] * ex;
                if (std::abs(den) < 1e-12) continue;
                const double t = ((f.x0 - station[0]) * ey - (f.y0 - station[1]) * ex) / den;
                const double u = std::abs(ex) > std::abs(ey) ? (station[0] + t * d[0] - f.x0) / ex : (station[1] + t * d[1] - f.y0) / ey;
                const double z = station[2] + t * d[2];
                if (t > 0 && t < best && u >= 0 && u <= 1 && z >= 0 && z <= kFaceHeight) best = t;
            }
            if (best < kFarthest)
                xyz.insert(xyz.end(), {float(station[0] + best * d[0]), float(station[1] + best * d[1]), float(station[2] + best * d[2])});
        }
    return xyz;
}

// The site's faces and ground on an even grid: the truth a scan is fitted to.
inline std::vector<float> evenSite(double step)
{
    std::vector<float> xyz;
    for (double x = -5; x < kFarthest; x += step)
        for (double y = -25; y < 15; y += step) xyz.insert(xyz.end(), {float(x), float(y), 0.0f});
    for (const Face& f : kSite) {
        const double length = std::hypot(f.x1 - f.x0, f.y1 - f.y0);
        for (double u = 0; u <= length; u += step)
            for (double z = step / 2; z < kFaceHeight; z += step)
                xyz.insert(xyz.end(), {float(f.x0 + (f.x1 - f.x0) * u / length), float(f.y0 + (f.y1 - f.y0) * u / length), float(z)});
    }
    return xyz;
}

// The pairs' ICP for two scans of the site from `a` (the reference) and `b`: a 0.5 m first gate for neighbours
// near their fit, no yaw search, one thread, each scan's scanner known.
inline IcpParams openSitePairIcp(const Station& a, const Station& b)
{
    IcpParams icp;
    icp.coarseGate = 0.5;
    icp.yawSearchDeg = 0;
    icp.threads = 1;
    icp.refScanner = a;
    icp.srcScanner = b;
    return icp;
}

}  // namespace zelt::test
