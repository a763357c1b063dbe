#pragma once
// The ray-casting structures of a finished scene: a bounding-volume hierarchy over its triangles, answering
// the nearest present triangle along a ray, and the 8 m blocks with their ground and item tops and per-block
// lists of crowns, rods and wires that the ray cast walks.
#include <cstdint>
#include <functional>
#include <vector>

namespace zelt::synth::river {

struct Scene;

struct BvhNode {
    float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    std::uint32_t left = 0, right = 0, first = 0, count = 0;  // count 0: an inner node
};

class Bvh {
public:
    std::vector<BvhNode> nodes;
    std::vector<std::uint32_t> triIndex;
    const Scene* scene = nullptr;
    std::vector<float> centroids;  // only during the build

    void build(const Scene& scene);
    // The nearest triangle present at survey time `when` with 1e-4 < t < tMax. Equal distances go to the lower
    // triangle index, so the answer does not depend on how the tree was split.
    bool intersect(double ox, double oy, double oz, double dx, double dy, double dz, double tMax, double when,
                   double& t, std::uint32_t& triangle) const;

private:
    void buildNode(std::uint32_t node, std::uint32_t first, std::uint32_t last);
};

// Whether a material spanning [from, until) exists at `when`; a negative time admits permanent ones only.
inline bool presentAt(float from, float until, double when)
{
    if (when < 0) return from <= -1e29f && until >= 1e29f;
    return from <= when && when < until;
}

void buildBlocks(Scene& scene, const Bvh& bvh);
void groundTopRow(Scene& scene, int by);
using BlockBounds = std::function<void(std::uint64_t, double&, double&, double&, double&, double&)>;
void bucketIntoBlocks(Scene& scene, std::uint64_t count, const BlockBounds& bounds, std::vector<std::uint32_t>& start,
                      std::vector<std::uint32_t>& items);

}  // namespace zelt::synth::river
