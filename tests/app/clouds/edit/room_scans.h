#pragma once
// Scans of one small made-up world for the scan clean-up tests: a floor at z = 0 under a dome of 8 m round the
// origin, swept from a station every 0.4 degrees, optionally with a filled 0.5 x 0.5 x 1.8 m box standing in it
// that only this scan caught.
#include "cloud/loaded_octree.h"

#include <cmath>
#include <memory>
#include <random>

namespace zelt::test {

inline constexpr std::uint64_t kRoomBoxPoints = 3000;

// Points relative to (originX, originY, 0); the station in the same frame at (x, y, z).
inline std::shared_ptr<LoadedOctree> roomScan(double x, double y, double z, bool withBox, double originX = 0,
                                              double originY = 0)
{
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->cloudMin[0] = originX, cloud->cloudMin[1] = originY;
    for (double az = 0; az < 360; az += 0.4)
        for (double el = -89; el <= 89; el += 0.4) {
            const double a = az * M_PI / 180, e = el * M_PI / 180;
            const double d[3] = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
            const double b = d[0] * x + d[1] * y + d[2] * z, c = x * x + y * y + z * z - 64;
            double t = -b + std::sqrt(b * b - c);
            if (d[2] < 0) t = std::min(t, -z / d[2]);
            OctPoint p;
            p.x = float(x + t * d[0]), p.y = float(y + t * d[1]), p.z = float(z + t * d[2]);
            p.r = p.g = p.b = 128;
            cloud->points.push_back(p);
        }
    if (withBox) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0, 1);
        for (std::uint64_t i = 0; i < kRoomBoxPoints; ++i) {
            OctPoint p;
            p.x = 4 + 0.5f * u(rng), p.y = -0.25f + 0.5f * u(rng), p.z = 0.05f + 1.8f * u(rng);
            p.r = 200;
            cloud->points.push_back(p);
        }
    }
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const OctPoint& p : cloud->points) {
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    for (int k = 0; k < 3; ++k)
        cloud->boundsMin[k] = lo[k], cloud->boundsMax[k] = hi[k], cloud->centre[k] = 0.5f * (lo[k] + hi[k]);
    return cloud;
}

}  // namespace zelt::test
