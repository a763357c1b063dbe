#include "cloud/cloud_reorigin.h"

#include <cmath>

#include "core/parallel.h"

namespace zelt {

double reoriginCloudPoints(LoadedOctree& cloud, const double newOrigin[3])
{
    const double d[3] = {cloud.cloudMin[0] - newOrigin[0], cloud.cloudMin[1] - newOrigin[1],
                         cloud.cloudMin[2] - newOrigin[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return 0;
    const float f[3] = {float(d[0]), float(d[1]), float(d[2])};
    const std::uint64_t n = cloud.points.size();
    // Small clouds stay on the calling thread: a thread only pays off from about four million points.
    const std::uint64_t threads = std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), n / 4194304));
    OctPoint* points = cloud.points.data();
    parallelFor(n, threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i) {
            points[i].x += f[0];
            points[i].y += f[1];
            points[i].z += f[2];
        }
    });
    // Points a filter took out of view come back at their kept positions: those move with the cloud too.
    for (auto* hidden : {&cloud.flatHidden, &cloud.confidenceHidden})
        for (HiddenPoint& h : *hidden) {
            h.point.x += f[0];
            h.point.y += f[1];
            h.point.z += f[2];
        }
    for (LoadedNode& node : cloud.loadedNodes)
        for (int a = 0; a < 3; ++a) node.min[a] += f[a];
    for (int a = 0; a < 3; ++a) {
        cloud.boundsMin[a] += f[a];
        cloud.boundsMax[a] += f[a];
        cloud.centre[a] += f[a];
        cloud.cloudMin[a] = newOrigin[a];
    }
    return distance;
}

}  // namespace zelt
