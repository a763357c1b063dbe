// Merging by distance through a grid: the same groups as the pairwise search it stands for, the same pairs as
// Open3D's merge_close_vertices, and the drawing merged accordingly.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include <glm/geometric.hpp>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "merge_points.h"
#include "mesh_fixtures.h"

namespace zelt {
namespace {

using PairSet = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// Each pair holds the smaller id first, so two sets can be compared whichever member survived. A
// group is stored as a star around its survivor: survivor 3 with merged {5, 7} gives (3,5) and
// (3,7), but not (5,7).
PairSet pairsOf(const std::vector<mesh::MergeGroup>& groups)
{
    PairSet pairs;
    for (const mesh::MergeGroup& g : groups)
        for (std::uint32_t m : g.merged) pairs.insert({std::min(g.survivor, m), std::max(g.survivor, m)});
    return pairs;
}

// With ids equal to positions, the ids in a group can be compared directly with the loop indices
// of a pairwise search.
std::vector<std::uint32_t> indices(std::size_t n)
{
    std::vector<std::uint32_t> ids(n);
    for (std::size_t i = 0; i < n; ++i) ids[i] = std::uint32_t(i);
    return ids;
}

TEST(MeshMergeCheck, GridGroupsEqualThePairwiseSearch)
{
    // Dense clusters where chains of near points are common, and a distance of 0 for coincident points only.
    std::mt19937 random(7);
    // 1500 points in a cube of side 0.02 leave a point about 0.8 neighbours on average within
    // 0.001 and about 12 within 0.0025.
    std::uniform_real_distribution<double> spread(0.0, 0.02);
    std::vector<glm::dvec3> points(1500);
    for (glm::dvec3& p : points) p = {spread(random), spread(random), spread(random)};
    // These exact copies give the distance 0 something to merge.
    for (std::size_t i = 0; i < 100; ++i) points.push_back(points[i]);
    for (double distance : {0.001, 0.0025, 0.0}) {
        SCOPED_TRACE(distance);
        std::vector<mesh::MergeGroup> pairwise;
        std::vector<bool> taken(points.size(), false);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A point already merged starts no group of its own, so its neighbours are not pulled
            // in through it; merging does not run along a chain.
            if (taken[i]) continue;
            mesh::MergeGroup g{std::uint32_t(i), {}, points[i]};
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                const glm::dvec3 d = points[j] - points[i];
                if (!taken[j] && glm::dot(d, d) <= distance * distance) {
                    taken[j] = true;
                    g.merged.push_back(std::uint32_t(j));
                }
            }
            if (!g.merged.empty()) pairwise.push_back(g);
        }
        const std::vector<mesh::MergeGroup> grid = mesh::groupsByDistance(indices(points.size()), points, distance);
        // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(grid.size(), pairwise.size());
        for (std::size_t g = 0; g < grid.size(); ++g) {
            EXPECT_EQ(grid[g].survivor, pairwise[g].survivor);
            EXPECT_EQ(grid[g].merged, pairwise[g].merged);
        }
    }
}

TEST(MeshMergeCheck, SamePairsAsOpen3dAndTheDrawingFollows)
{
    const std::vector<glm::dvec3> points = test::pointsWithDuplicatePairs(20000, 2000);
    const PairSet ours = pairsOf(mesh::groupsByDistance(indices(points.size()), points, 0.001));
    EXPECT_EQ(ours.size(), 2000u);

    test::MeshFixture m;
    for (const glm::dvec3& p : points)
        m.ids.push_back(m.drawing.createPoint(p, "MESH", nullptr, draw::kPointStandalone | draw::kPointColourByLayer));
    mesh::Result r;
    mesh::mergeVertices(r, m.drawing, m.faces, 0, m.ids, mesh::MergeByDistance, {}, 0.001);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Merged: 2000 vertices removed");
    // The 20000 points already include the doubles, so 20000 - 2000 = 18000 remain.
    EXPECT_EQ(m.drawing.points.size(), 18000u);

    ZELT_REQUIRE_PYTHON("numpy, open3d");
    test::TempDir dir;
    const std::string path = (dir / "points.bin").string();
    ASSERT_TRUE(test::writeRawPoints(path, points));
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("open3d_merge.py").string(), path, "0.001"}, out)) << out;
    JsonValue result;
    ASSERT_TRUE(JsonValue::parse(out, result));
    const JsonValue& mergedTo = result.get("merged_to");
    ASSERT_EQ(mergedTo.size(), points.size());
    // The target numbers serve just to bring together the points that share one; they are not
    // compared with our ids.
    std::map<long, std::vector<std::uint32_t>> byTarget;
    for (std::size_t i = 0; i < points.size(); ++i) byTarget[long(mergedTo.at(std::uint64_t(i)).number(-1))].push_back(std::uint32_t(i));
    PairSet theirs;
    for (const auto& [target, members] : byTarget)
        for (std::size_t k = 1; k < members.size(); ++k) theirs.insert({members[0], members[k]});
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace zelt
