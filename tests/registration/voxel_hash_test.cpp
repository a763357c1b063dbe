#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nanoflann.hpp>
#include <random>
#include <vector>

#include "registration/voxel_hash.h"

namespace zelt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> randomPoints(std::size_t n, float extent, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0, extent);
    std::vector<float> xyz(n * 3);
    for (float& v : xyz) v = u(random);
    return xyz;
}

float dist2(const std::vector<float>& xyz, std::size_t i, const float* q)
{
    const float dx = xyz[3 * i] - q[0], dy = xyz[3 * i + 1] - q[1], dz = xyz[3 * i + 2] - q[2];
    return dy * dy + dx * dx + dz * dz;
}

TEST(VoxelHash, NearestAndWithinEqualBruteForce)
{
    const std::vector<float> xyz = randomPoints(20000, 5, 1);
    const std::vector<float> queries = randomPoints(300, 5, 2);
    VoxelHash hash;
    hash.build(xyz, 0.2);
    for (const double radius : {0.05, 0.2, 0.45}) {
        for (std::size_t q = 0; q < queries.size() / 3; ++q) {
            const float* p = &queries[3 * q];
            const float limit = float(radius * radius);
            std::uint32_t best = kNoVoxelPoint;
            float bestD2 = limit;
            std::vector<std::uint32_t> inside;
            for (std::size_t i = 0; i < xyz.size() / 3; ++i) {
                const float d2 = dist2(xyz, i, p);
                if (d2 < bestD2) bestD2 = d2, best = std::uint32_t(i);
                if (d2 <= limit) inside.push_back(std::uint32_t(i));
            }
            float d2 = -1;
            ASSERT_EQ(hash.nearest(p[0], p[1], p[2], radius, &d2), best);
            EXPECT_EQ(d2, bestD2);
            std::vector<std::uint32_t> found;
            hash.within(p[0], p[1], p[2], radius, found);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, inside);
        }
    }
}

// The nearest point is the one a visit of every cell of the query's cube in order finds (within lists the points
// in that order): the least distance below the radius, the first met among equals. A lattice of exact binary
// steps ties many distances across cell faces; queries on lattice points, halfway between them, on the cells'
// faces, at the edge of the points' box and far outside it (none within the radius) check that no cell passed
// over could have held the answer, at one and at two cells a side of reach.
TEST(VoxelHash, NearestIsTheFirstLeastOfACellOrderedVisit)
{
    std::vector<float> xyz;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 5; ++k)
                xyz.insert(xyz.end(), {0.125f * float(i), 0.125f * float(j), 0.125f * float(k)});
    xyz.insert(xyz.end(), {0.5f, 0.5f, 0.25f});  // a point twice: the lower index wins
    std::vector<float> queries = randomPoints(300, 1.2f, 7);
    for (int i = -3; i < 22; ++i)
        for (const float y : {0.0f, 0.25f, 0.3125f, 0.5f})
            for (const float z : {0.25f, 0.3125f}) queries.insert(queries.end(), {0.0625f * float(i), y, z});
    queries.insert(queries.end(), {5, 5, 5, 1.5f, 0.6f, 0.3f, -0.4f, -0.4f, -0.4f});
    for (const double cell : {0.25, 0.3}) {
        VoxelHash hash;
        hash.build(xyz, cell);
        for (const double radius : {0.05, 0.0625, 0.1, 0.2, 0.249, 0.45}) {
            for (std::size_t q = 0; q < queries.size() / 3; ++q) {
                const float* p = &queries[3 * q];
                std::vector<std::uint32_t> visited;
                hash.within(p[0], p[1], p[2], radius, visited);
                std::uint32_t expected = kNoVoxelPoint;
                float expectedD2 = float(radius * radius);
                for (const std::uint32_t i : visited)
                    if (dist2(xyz, i, p) < expectedD2) expectedD2 = dist2(xyz, i, p), expected = i;
                float d2 = -1;
                ASSERT_EQ(hash.nearest(p[0], p[1], p[2], radius, &d2), expected)
                    << "query " << p[0] << " " << p[1] << " " << p[2] << ", cell " << cell << ", radius " << radius;
                EXPECT_EQ(d2, expectedD2);
            }
        }
    }
}

struct XyzAdaptor {
    const std::vector<float>& xyz;
    std::size_t kdtree_get_point_count() const { return xyz.size() / 3; }
    float kdtree_get_pt(std::size_t i, std::size_t axis) const { return xyz[3 * i + axis]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};

// The index holds its packed copy and a table for the cells it has, not one sized for a cell a point; a rebuild
// on fewer points keeps nothing of the larger one; the answers stay those of a brute-force search.
TEST(VoxelHash, HoldsATableForItsCellsNotForItsPoints)
{
    struct Case {
        std::size_t points;
        float extent;
        double cell;
        std::size_t builtBefore;  // points of an earlier build on the same index (0: none)
    };
    for (const Case c : {Case{60000, 1.0f, 0.1, 0}, Case{60000, 2.0f, 0.05, 0}, Case{5000, 1.0f, 0.1, 200000},
                         Case{3000, 50.0f, 0.01, 0}}) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.extent << " m, cell " << c.cell);
        VoxelHash hash;
        if (c.builtBefore) hash.build(randomPoints(c.builtBefore, 30.0f, 5), 0.01);
        const std::vector<float> xyz = randomPoints(c.points, c.extent, 3);
        hash.build(xyz, c.cell);
        const double cellsAtMost = std::min(double(c.points), std::pow(std::ceil(c.extent / c.cell) + 1, 3));
        EXPECT_LE(double(hash.heldBytes()), 16.0 * double(c.points) + std::max(48.0 * cellsAtMost, 16384.0));
        const std::vector<float> queries = randomPoints(200, c.extent, 4);
        for (std::size_t q = 0; q < queries.size() / 3; ++q) {
            const float* p = &queries[3 * q];
            float best = float(c.cell * c.cell);
            std::uint32_t expected = kNoVoxelPoint;
            for (std::size_t i = 0; i < c.points; ++i)
                if (dist2(xyz, i, p) < best) best = dist2(xyz, i, p), expected = std::uint32_t(i);
            ASSERT_EQ(hash.nearest(p[0], p[1], p[2], c.cell), expected) << q;
        }
    }
}

TEST(VoxelHash, AgreesWithNanoflannOnAMillionPoints)
{
    const std::vector<float> xyz = randomPoints(1000000, 20, 3);
    const std::vector<float> queries = randomPoints(2000, 20, 4);
    VoxelHash hash;
    hash.build(xyz, 0.1);
    const XyzAdaptor adaptor{xyz};
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, XyzAdaptor>, XyzAdaptor, 3>;
    Tree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(12));
    tree.buildIndex();
    const double radius = 0.1;
    for (std::size_t q = 0; q < queries.size() / 3; ++q) {
        const float* p = &queries[3 * q];
        std::uint32_t index = 0;
        float d2 = 0;
        tree.knnSearch(p, 1, &index, &d2);
        float ours = 0;
        const std::uint32_t found = hash.nearest(p[0], p[1], p[2], radius, &ours);
        if (d2 < float(radius * radius)) {
            EXPECT_NEAR(ours, d2, 1e-6f);
            EXPECT_NEAR(dist2(xyz, found, p), d2, 1e-6f);
        } else {
            EXPECT_EQ(found, kNoVoxelPoint);
        }
        std::vector<std::pair<std::uint32_t, float>> matches;
        const std::size_t count = tree.radiusSearch(p, float(radius * radius) * 0.999f, matches, nanoflann::SearchParams());
        std::vector<std::uint32_t> within;
        hash.within(p[0], p[1], p[2], radius, within);
        EXPECT_GE(within.size(), count);
    }
}

TEST(VoxelHash, KeyRangeSkipsNonFiniteAndFarCoordinates)
{
    struct Case {
        float v;
        bool indexable;
    };
    // At a 0.1 m cell: the last cell of the key range starts at 104857.5 m.
    const Case cases[] = {{0.0f, true},       {104857.0f, true}, {-104857.0f, true}, {104858.0f, false},
                          {-104858.0f, false}, {kNaN, false},     {kInf, false},      {-kInf, false},
                          {1e30f, false},      {-1e30f, false}};
    for (int axis = 0; axis < 3; ++axis) {
        for (const Case& c : cases) {
            std::vector<float> xyz{0, 0, 0};
            xyz[axis] = c.v;
            EXPECT_EQ(voxelKey(xyz[0], xyz[1], xyz[2], 10.0).has_value(), c.indexable) << axis << " " << c.v;
            VoxelHash hash;
            hash.build(xyz, 0.1);
            EXPECT_EQ(hash.pointIndex.size(), c.indexable ? 1u : 0u) << axis << " " << c.v;
            if (c.indexable) {
                EXPECT_EQ(hash.nearest(xyz[0], xyz[1], xyz[2], 0.05), 0u);
            }
        }
    }
}

TEST(VoxelHash, EdgeCasesOfRadiusTiesAndEmptyIndex)
{
    VoxelHash unbuilt;
    float d2 = 5;
    EXPECT_EQ(unbuilt.nearest(0, 0, 0, 1, &d2), kNoVoxelPoint);
    EXPECT_EQ(d2, 5);  // untouched

    const std::vector<float> empty;
    VoxelHash hash;
    hash.build(empty, 0.1);
    EXPECT_EQ(hash.keys.size(), 1024u);
    EXPECT_EQ(hash.nearest(0, 0, 0, 0.5, &d2), kNoVoxelPoint);
    EXPECT_EQ(d2, 0.25f);

    // Points 1 and 3 tie at exactly 0.5 m in one cell: within finds both, nearest only when the radius is larger,
    // and then the lower index.
    const std::vector<float> xyz{0.25f, 0.875f, 0.875f, 0.75f, 0.25f, 0.25f, 9, 9, 9, 0.75f, 0.25f, 0.25f};
    hash.build(xyz, 1.0);
    std::vector<std::uint32_t> found;
    hash.within(0.25f, 0.25f, 0.25f, 0.5, found);
    EXPECT_EQ(found, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(hash.nearest(0.25f, 0.25f, 0.25f, 0.5), kNoVoxelPoint);
    EXPECT_EQ(hash.nearest(0.25f, 0.25f, 0.25f, 0.6), 1u);
    found.clear();
    hash.within(0.25f, 0.875f, 0.875f, 0, found);
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(hash.nearest(0.25f, 0.875f, 0.875f, 0), kNoVoxelPoint);
    EXPECT_EQ(hash.nearest(kNaN, 0, 0, 100), kNoVoxelPoint);
    EXPECT_EQ(hash.cellSize, 1.0);
    hash.build(xyz, std::nan(""));
    EXPECT_EQ(hash.cellSize, 1e-4);
}

}  // namespace
}  // namespace zelt
