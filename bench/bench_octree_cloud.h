#pragma once
// The benchmarks' 10 M-point cloud: a three-level octree over 100 x 100 x 20 m, the same for every benchmark that
// draws or indexes it, so their figures compare.
#include <algorithm>
#include <memory>
#include <random>

#include "cloud/loaded_octree.h"

namespace zelt::bench {

// A three-level octree over 100 x 100 x 20 m: every node's points are contiguous, parents before children.
inline std::shared_ptr<LoadedOctree> makeOctreeCloud()
{
    auto c = std::make_shared<LoadedOctree>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float root = 100.0f;
    const std::uint32_t perLevel[4] = {40000, 15000, 10000, 18000};
    c->points.reserve(10000000);
    auto addNode = [&](int level, float x, float y, float z, float size) {
        LoadedNode n;
        n.first = std::uint32_t(c->points.size());
        n.count = perLevel[level];
        n.min[0] = x, n.min[1] = y, n.min[2] = z;
        n.size = size;
        n.level = std::uint8_t(level);
        n.isLeaf = level == 3;
        n.spacing = size / 128.0f;
        for (std::uint32_t i = 0; i < n.count; ++i) {
            OctPoint p;
            p.x = x + u(rng) * size;
            p.y = y + u(rng) * size;
            p.z = std::min(z + u(rng) * size, 20.0f);
            p.r = std::uint8_t(p.x * 2.5f), p.g = 160, p.b = std::uint8_t(p.y * 2.5f), p.a = 100;
            c->points.push_back(p);
        }
        c->loadedNodes.push_back(n);
    };
    addNode(0, 0, 0, 0, root);
    for (int a = 0; a < 8; ++a) {
        const float s1 = root / 2;
        const float x1 = (a & 1) * s1, y1 = ((a >> 1) & 1) * s1, z1 = ((a >> 2) & 1) * s1;
        addNode(1, x1, y1, z1, s1);
        for (int b = 0; b < 8; ++b) {
            const float s2 = s1 / 2;
            const float x2 = x1 + (b & 1) * s2, y2 = y1 + ((b >> 1) & 1) * s2, z2 = z1 + ((b >> 2) & 1) * s2;
            addNode(2, x2, y2, z2, s2);
            for (int d = 0; d < 8; ++d) {
                const float s3 = s2 / 2;
                addNode(3, x2 + (d & 1) * s3, y2 + ((d >> 1) & 1) * s3, z2 + ((d >> 2) & 1) * s3, s3);
            }
        }
    }
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = 0.0f;
        c->boundsMax[a] = a == 2 ? 20.0f : root;
        c->centre[a] = 0.5f * c->boundsMax[a];
    }
    c->rootSize = root;
    c->filePoints = c->points.size();
    return c;
}

}  // namespace zelt::bench
