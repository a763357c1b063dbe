#include "cloud/cloud_bake.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <Eigen/Dense>

#include "cloud/features/normal_value_cache.h"
#include "core/parallel.h"

namespace zelt {

namespace {

struct FloatAffine {
    float m[12];  // row-major 3x4
    void apply(float& x, float& y, float& z) const
    {
        const float px = x, py = y, pz = z;
        x = m[0] * px + m[1] * py + m[2] * pz + m[3];
        y = m[4] * px + m[5] * py + m[6] * pz + m[7];
        z = m[8] * px + m[9] * py + m[10] * pz + m[11];
    }
};

struct Box {
    float min[3] = {1e30f, 1e30f, 1e30f};
    float max[3] = {-1e30f, -1e30f, -1e30f};
    void add(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
    void add(const Box& o)
    {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], o.min[a]);
            max[a] = std::max(max[a], o.max[a]);
        }
    }
};

OctPoint& pointOf(OctPoint& p) { return p; }
OctPoint& pointOf(HiddenPoint& h) { return h.point; }

// Transforms n items in parallel; each chunk gathers its own box, merged into `bounds`. The box is a local
// of the chunk until its end: boxes of neighbouring chunks share cache lines, and a box written on every
// item would bounce those lines between the workers.
template <class Item>
void transformRun(std::vector<Item>& items, const FloatAffine& m, Box& bounds)
{
    const std::uint64_t n = items.size();
    const std::uint64_t threads = parallelWorkerCount(n);
    std::vector<Box> boxes(std::max<std::uint64_t>(threads, 1));
    Item* data = items.data();
    parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        Box box;
        for (std::uint64_t i = begin; i < end; ++i) {
            OctPoint& p = pointOf(data[i]);
            if (std::isnan(p.x)) continue;
            m.apply(p.x, p.y, p.z);
            box.add(p.x, p.y, p.z);
        }
        boxes[chunk] = box;
    });
    for (const Box& b : boxes) bounds.add(b);
}

// A normal's components turned by r and quantised again, or nothing when the turn shrinks it to nothing.
std::optional<std::array<std::int8_t, 3>> turnedNormal(const Eigen::Matrix3f& r, const OctNormal& nm)
{
    const Eigen::Vector3f v = r * Eigen::Vector3f(nm.nx, nm.ny, nm.nz);
    const float length = v.norm();
    if (length < 0.001f) return std::nullopt;
    auto quantise = [&](float c) { return std::int8_t(std::clamp<long>(std::lround(c * 127.0f / length), -127, 127)); };
    return std::array<std::int8_t, 3>{quantise(v.x()), quantise(v.y()), quantise(v.z())};
}

}  // namespace

bool poseIsIdentity(const PoseMatrix& pose, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(pose[std::size_t(i)] - kIdentityPose[std::size_t(i)]) > tolerance) return false;
    return true;
}

PoseMatrix inversePose(const PoseMatrix& pose)
{
    const Eigen::Matrix4d m = Eigen::Map<const Eigen::Matrix4d>(pose.data());  // column-major, as Eigen's default
    const Eigen::Matrix4d inv = m.inverse();
    PoseMatrix out;
    Eigen::Map<Eigen::Matrix4d>(out.data()) = inv;
    return out;
}

CloudBakeResult bakeCloudChange(LoadedOctree& cloud, const PoseMatrix& change)
{
    CloudBakeResult result;
    FloatAffine m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.m[4 * r + c] = float(change[std::size_t(4 * c + r)]);
    const double s = std::sqrt(change[0] * change[0] + change[1] * change[1] + change[2] * change[2]);

    Box bounds;
    transformRun(cloud.points, m, bounds);
    // Points a filter took out of view keep their true positions beside the cloud: those move too, so
    // turning the filter off puts them back where the cloud now is.
    transformRun(cloud.flatHidden, m, bounds);
    transformRun(cloud.confidenceHidden, m, bounds);
    if (bounds.min[0] <= bounds.max[0]) {
        for (int a = 0; a < 3; ++a) {
            cloud.boundsMin[a] = bounds.min[a];
            cloud.boundsMax[a] = bounds.max[a];
        }
    }

    for (LoadedNode& node : cloud.loadedNodes) {
        Box box;
        for (int corner = 0; corner < 8; ++corner) {
            float x = node.min[0] + ((corner & 1) ? node.size : 0.0f);
            float y = node.min[1] + ((corner & 2) ? node.size : 0.0f);
            float z = node.min[2] + ((corner & 4) ? node.size : 0.0f);
            m.apply(x, y, z);
            box.add(x, y, z);
        }
        for (int a = 0; a < 3; ++a) node.min[a] = box.min[a];
        node.size = std::max({box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]});
        node.spacing *= float(s);
    }

    if (s > 1e-12) {
        Eigen::Matrix3d r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r(i, j) = change[std::size_t(4 * j + i)] / s;
        result.tilted = r(2, 2) < std::cos(0.5 * 3.14159265358979323846 / 180.0);
        const bool turns = !r.isIdentity(1e-9);
        if (turns && cloud.normals.size() == cloud.points.size()) {
            const Eigen::Matrix3f rf = r.cast<float>();
            OctNormal* normals = cloud.normals.data();
            const std::uint64_t n = cloud.normals.size();
            parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                // Each distinct normal is turned once per worker; bit 24 marks one the turn shrinks to nothing.
                NormalValueCache turned;
                for (std::uint64_t i = begin; i < end; ++i) {
                    OctNormal& nm = normals[i];
                    if (!nm.valid) continue;
                    const std::uint32_t entry = turned(nm, [&] {
                        const auto t = turnedNormal(rf, nm);
                        if (!t) return std::uint32_t(1) << 24;
                        return std::uint32_t(std::uint8_t((*t)[2])) << 16 | std::uint32_t(std::uint8_t((*t)[1])) << 8 |
                               std::uint8_t((*t)[0]);
                    });
                    if (entry & (std::uint32_t(1) << 24)) {
                        nm.valid = 0;
                        continue;
                    }
                    nm.nx = std::int8_t(std::uint8_t(entry));
                    nm.ny = std::int8_t(std::uint8_t(entry >> 8));
                    nm.nz = std::int8_t(std::uint8_t(entry >> 16));
                }
            });
        }
    }
    return result;
}

}  // namespace zelt
