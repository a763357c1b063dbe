#pragma once
// What the steps of the moving-object detection share for the scan being judged: its marks, box and judges,
// the bundle's parallel loop, the cell keys and the reading of points and normals.
#include "analysis/moving_objects.h"
#include "core/joined_threads.h"
#include "registration/visibility_sphere.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace zelt::mov {

enum Mark : std::uint8_t { kUnobserved = 0, kSeenThrough = 1, kConfirmed = 2, kTaken = 3, kWeak = 4 };

struct Judge {
    const VisibilitySphere* sphere = nullptr;
    double scanner[3] = {0, 0, 0};
};

struct ScanBox {
    double lo[3] = {1e300, 1e300, 1e300};
    double hi[3] = {-1e300, -1e300, -1e300};
    bool found = false;
};

// One scan's turn: the cloud, its box and judges, and one mark a point.
struct ScanTurn {
    const MovDetectCloud& cloud;
    const MovDetectParams& params;
    int threads = 1;
    std::size_t index = 0;  // in the input list
    ScanBox box;
    std::vector<Judge> judges;
    std::vector<std::uint8_t> marks;

    ScanTurn(const MovDetectCloud& c, const MovDetectParams& p, int t = 1, std::size_t g = 0)
        : cloud(c), params(p), threads(t), index(g)
    {
    }
    void point(std::uint64_t i, double p[3]) const
    {
        float f[3];
        std::memcpy(f, static_cast<const unsigned char*>(cloud.points) + i * cloud.stride, sizeof f);
        p[0] = f[0], p[1] = f[1], p[2] = f[2];
    }
    bool absent(std::uint64_t i) const
    {
        float x;
        std::memcpy(&x, static_cast<const unsigned char*>(cloud.points) + i * cloud.stride, sizeof x);
        return std::isnan(x);
    }
    // The unit normal of point i when it has a usable one.
    bool normal(std::uint64_t i, double n[3]) const
    {
        if (!cloud.normals) return false;
        const auto* r = static_cast<const unsigned char*>(cloud.normals) + i * cloud.normalStride;
        if (r[3] == 0) return false;
        const double x = std::int8_t(r[0]) / 127.0, y = std::int8_t(r[1]) / 127.0, z = std::int8_t(r[2]) / 127.0;
        const double len = std::sqrt(x * x + y * y + z * z);
        if (len < 0.2) return false;
        n[0] = x / len, n[1] = y / len, n[2] = z / len;
        return true;
    }
};

// Cells keyed by one number: x, y and z index (each offset by 2^20, 21 bits) from the high bits down.
inline std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    constexpr std::uint64_t mask = (1ull << 21) - 1;
    return ((std::uint64_t(x + (1 << 20)) & mask) << 42) | ((std::uint64_t(y + (1 << 20)) & mask) << 21) |
           (std::uint64_t(z + (1 << 20)) & mask);
}

// body(worker, first, last) over [0, n) in at most `threads` equal ranges of at least `grain` items; one worker
// runs inline.
template <typename Body>
void chunkedLoop(std::uint64_t n, int threads, std::uint64_t grain, Body&& body)
{
    if (n == 0) return;
    const std::uint64_t chunks = std::max<std::uint64_t>(n / std::max<std::uint64_t>(grain, 1), 1);
    const std::uint64_t workers = std::min<std::uint64_t>(std::uint64_t(std::max(threads, 1)), chunks);
    if (workers == 1) {
        body(0, std::uint64_t(0), n);
        return;
    }
    const std::uint64_t q = (n + workers - 1) / workers;
    JoinedThreads pool;
    pool.reserve(workers);
    for (std::uint64_t w = 0; w < workers; ++w) {
        const std::uint64_t first = w * q, last = std::min((w + 1) * q, n);
        pool.start([&body, w, first, last] { body(int(w), first, last); });
    }
    pool.joinAndRethrow();
}

inline int chunkedWorkers(std::uint64_t n, int threads, std::uint64_t grain)
{
    const std::uint64_t chunks = std::max<std::uint64_t>(n / std::max<std::uint64_t>(grain, 1), 1);
    return int(std::min<std::uint64_t>(std::uint64_t(std::max(threads, 1)), chunks));
}

// The largest share of samples (x, y, z) within `tolerance` of one plane through three of them over 200 seeded
// trials; 0 below 20 samples.
float samplePlanarity(const std::vector<float>& xyz, double tolerance, std::uint32_t seed);

// Clustering and screening of the seen-through points (fills points, clusterOf, clusters and rejected).
void clusterMovingPoints(ScanTurn& turn, MovDetectCloudResult& result);
// Foot completion of the accepted clusters.
void completeFeet(ScanTurn& turn, MovDetectCloudResult& result);

}  // namespace zelt::mov
