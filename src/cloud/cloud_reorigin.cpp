/*
 * Shifts a loaded cloud's float data from one double-precision origin to another and back. The way
 * out adds a single float offset to points, hidden points, node cubes and bounds, and records the
 * new origin in cloudMin. The way back derives the same offset from cloudMin, repeats the addition
 * on the stored points, and puts back the stored value wherever the result matches exactly. The
 * two must therefore round in the same way.
 */
#include "cloud/cloud_reorigin.h"

#include <cmath>

#include "cloud/octree/octree_reader.h"
#include "core/parallel.h"

namespace zelt {

double reoriginCloudPoints(LoadedOctree& cloud, const double newOrigin[3])
{
    // Old origin minus new: a point at 5 about origin 100 becomes 15 about origin 90.
    const double d[3] = {cloud.cloudMin[0] - newOrigin[0], cloud.cloudMin[1] - newOrigin[1],
                         cloud.cloudMin[2] - newOrigin[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return 0;
    // Rounded to float once, before any addition. returnToOwnOrigin repeats exactly this rounding
    // for its comparison; adding in double here would break the match.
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
    // The origin changes only now, after the offset has been taken from it.
    for (int a = 0; a < 3; ++a) {
        cloud.boundsMin[a] += f[a];
        cloud.boundsMax[a] += f[a];
        cloud.centre[a] += f[a];
        cloud.cloudMin[a] = newOrigin[a];
    }
    return distance;
}

std::uint64_t returnToOwnOrigin(LoadedOctree& copy, const double ownOrigin[3])
{
    // The re-expression added f to every point in float; the same sum from a file point says whether the point
    // in memory is still that one.
    const double d[3] = {ownOrigin[0] - copy.cloudMin[0], ownOrigin[1] - copy.cloudMin[1], ownOrigin[2] - copy.cloudMin[2]};
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return 0;
    const float f[3] = {float(d[0]), float(d[1]), float(d[2])};
    // One flag a point, so that the fallback loop does not shift a restored point a second time.
    std::vector<std::uint8_t> fromFile(copy.points.size(), 0);
    std::uint64_t restored = 0;
    if (copy.source) {
        OctreeReader reader(copy.source);
        std::vector<OctPoint> stored;
        for (const LoadedNode& node : copy.loadedNodes) {
            // Summed in 64 bits so that the range check cannot wrap. Points of a skipped node keep
            // flag 0 and are handled by the fallback.
            if (node.count == 0 || std::uint64_t(node.first) + node.count > copy.points.size()) continue;
            stored.resize(node.count);
            if (!reader.read(octree_file::points, node.fileFirst * 16, stored.data(), std::uint64_t(node.count) * 16)) continue;
            for (std::uint32_t k = 0; k < node.count; ++k) {
                OctPoint& p = copy.points[node.first + k];
                const OctPoint& q = stored[k];
                // Exact comparison on purpose: one differing coordinate means the point has moved.
                // NaN equals nothing, so a point with a NaN coordinate also goes to the fallback,
                // where it stays NaN.
                if (p.x != q.x + f[0] || p.y != q.y + f[1] || p.z != q.z + f[2]) continue;
                // Only the position is taken back; the other fields of the point in memory stay as
                // they are.
                p.x = q.x, p.y = q.y, p.z = q.z;
                fromFile[node.first + k] = 1;
                ++restored;
            }
        }
    }
    for (std::size_t i = 0; i < copy.points.size(); ++i) {
        if (fromFile[i]) continue;
        OctPoint& p = copy.points[i];
        // Subtracted in double and rounded once, though what the first shift rounded away is not
        // recovered.
        p.x = float(double(p.x) - d[0]);
        p.y = float(double(p.y) - d[1]);
        p.z = float(double(p.z) - d[2]);
    }
    // Hidden points are not compared with the files; they are carried over by subtraction and not
    // counted in the result.
    for (auto* hidden : {&copy.flatHidden, &copy.confidenceHidden})
        for (HiddenPoint& h : *hidden) {
            h.point.x = float(double(h.point.x) - d[0]);
            h.point.y = float(double(h.point.y) - d[1]);
            h.point.z = float(double(h.point.z) - d[2]);
        }
    for (LoadedNode& node : copy.loadedNodes)
        for (int a = 0; a < 3; ++a) node.min[a] = float(double(node.min[a]) - d[a]);
    for (int a = 0; a < 3; ++a) {
        copy.boundsMin[a] = float(double(copy.boundsMin[a]) - d[a]);
        copy.boundsMax[a] = float(double(copy.boundsMax[a]) - d[a]);
        copy.centre[a] = float(double(copy.centre[a]) - d[a]);
        copy.cloudMin[a] = ownOrigin[a];
    }
    return restored;
}

}  // namespace zelt
