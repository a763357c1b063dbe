// Road detection's ground samples: a cell's lowest and upper heights, the ground and roughness layers against a
// numpy reference on random tiles with holes, and the reading of the points round the stations.
#include "analysis/roads/ground_grid.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace zelt::roads {
namespace {

// Each case feeds its heights to one cell in the order given, since the result must not depend on
// the lowest point coming first. In the last case 10 is the lowest until 9 arrives; 10 then
// becomes the upper height in place of 11, being the nearer thing above the new lowest.
TEST(GroundGrid, ACellKeepsItsLowestAndTheLowestThingAboveIt)
{
    struct Case {
        std::vector<float> heights;
        float lowest, upper;  // NaN: none
    };
    const std::vector<Case> cases = {
        {{10.0f, 10.3f}, 10.0f, NAN},
        {{10.0f, 10.3f, 11.0f}, 10.0f, 11.0f},
        {{11.0f, 10.0f}, 10.0f, 11.0f},
        {{10.4f, 10.0f}, 10.0f, NAN},
        {{10.0f, 11.0f, 9.0f}, 9.0f, 10.0f},
    };
    for (const Case& c : cases) {
        HeightTile t;
        // The 0.5 is the rise a point needs over the lowest to count as upper: 10.3 or 10.4 over
        // 10.0 leaves it unset, 11.0 sets it.
        for (float z : c.heights) t.addPoint(5, z, 0.5f);
        EXPECT_FLOAT_EQ(t.lowest[5], c.lowest) << c.heights.size();
        // NaN compares unequal even to itself, so an unset upper height needs its own check.
        if (std::isnan(c.upper)) EXPECT_TRUE(std::isnan(t.upper[5])) << t.upper[5];
        else EXPECT_FLOAT_EQ(t.upper[5], c.upper);
    }
}

TEST(GroundGrid, GroundAndRoughnessMatchANumpyReference)
{
    ZELT_REQUIRE_PYTHON("numpy");
    test::TempDir dir;
    HeightGrid grid;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> height(100, 101);
    std::uniform_real_distribution<float> chance(0, 1);
    // Two tiles side by side make the windows of the cells along their shared border read from
    // both.
    for (std::int32_t tx : {0, 1}) {
        auto tile = std::make_unique<HeightTile>();
        // About 35 % of the cells stay empty, so the filling of holes is exercised along with the
        // plain case.
        for (int i = 0; i < kTileCells; ++i)
            if (chance(rng) > 0.35f) tile->lowest[std::size_t(i)] = height(rng);
        grid.tiles[tileKey(tx, 0)] = std::move(tile);
    }
    buildGroundLayers(grid);
    const auto data = dir.path() / "lowest.txt";
    {
        // The inner scope closes the file, and so flushes it, before Python opens it. Nine
        // significant digits carry a float through text unchanged.
        std::ofstream out(data);
        out.precision(9);
        // Row by row across both tiles, the order the script's reshape to 128 by 256 expects; the
        // comparison below walks the cells the same way.
        for (std::int32_t y = 0; y < kTile; ++y)
            for (std::int32_t x = 0; x < 2 * kTile; ++x) out << heightTileAt(grid, x / kTile, 0)->lowest[std::size_t(indexInTile(x, y))] << "\n";
    }
    // The padding is 3 cells because roughness looks 2 cells out and filling a hole there reads
    // one further. Holes are filled from the raw heights W, never from other filled cells, so a
    // hole with no measured neighbour stays NaN. The median of an even count is the upper of the
    // middle two: of 4 values, the third. Subtracting g leaves the spread unchanged but keeps the
    // squares small, and the max stops rounding from giving the root of a negative number.
    const std::string script = R"(
import numpy as np, sys
low = np.loadtxt(sys.argv[1]).reshape(128, 256)
P = 3
W = np.full((128 + 2 * P, 256 + 2 * P), np.nan); W[P:-P, P:-P] = low
G = W.copy()
for r in range(1, W.shape[0] - 1):
    for c in range(1, W.shape[1] - 1):
        if np.isnan(W[r, c]):
            v = W[r - 1:r + 2, c - 1:c + 2]; v = v[~np.isnan(v)]
            G[r, c] = v.mean() if v.size else np.nan
out = []
for r in range(P, P + 128):
    for c in range(P, P + 256):
        g = G[r, c]
        ground = np.nan
        if not np.isnan(g):
            v = np.sort(G[r - 1:r + 2, c - 1:c + 2].ravel()); v = v[~np.isnan(v)]; ground = v[v.size // 2]
        v = G[r - 2:r + 3, c - 2:c + 3].ravel(); v = v[~np.isnan(v)]
        rough = np.nan
        if v.size >= 8:
            d = v - (0.0 if np.isnan(g) else g); rough = np.sqrt(max(0.0, (d * d).mean() - d.mean() ** 2))
        out.append('%r %r' % (ground, rough))
print('\n'.join(out))
)";
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, "-c", script, data.string()}, out, 300000)) << out;
    std::istringstream in(out);
    int compared = 0;
    for (std::int32_t y = 0; y < kTile; ++y)
        for (std::int32_t x = 0; x < 2 * kTile; ++x) {
            std::string gText, rText;
            ASSERT_TRUE(in >> gText >> rText);
            // The values are read as text first because stream extraction into a double does not
            // reliably accept nan.
            const double g = gText == "nan" ? NAN : std::stod(gText), r = rText == "nan" ? NAN : std::stod(rText);
            const float ours = heightAt(grid, x, y);
            const float rough = heightTileAt(grid, x / kTile, 0)->roughness[std::size_t(indexInTile(x, y))];
            // Both sides must agree on which cells are empty before values are compared, as a NaN
            // on one side only would otherwise be skipped or fail unclearly.
            ASSERT_EQ(std::isnan(ours), std::isnan(g)) << x << ", " << y;
            ASSERT_EQ(std::isnan(rough), std::isnan(r)) << x << ", " << y;
            // The grid holds floats, whose steps near 100 are about 0.000008, so 1e-4 leaves room
            // for rounding against the double reference.
            if (!std::isnan(g)) { EXPECT_NEAR(ours, g, 1e-4) << x << ", " << y; }
            if (!std::isnan(r)) { EXPECT_NEAR(rough, r, 1e-4) << x << ", " << y; }
            ++compared;
        }
    EXPECT_EQ(compared, 2 * kTileCells);
}

struct Along {
    CentreNetwork net;
    Params params;
    Result result;
    std::string error;
    Along()
    {
        std::string why;
        EXPECT_TRUE(buildCentreNetwork({{0, 0, 0, 20, 0, 0}}, params, net, result, why)) << why;
    }
};

TEST(GroundGrid, ACellThatSawOnlyATrunkTakesTheIntensityOfTheGroundRoundItButACanopyKeepsItsOwn)
{
    // Asphalt (20) to cell 40, a bright verge (80) beyond, all at 100 m. On the verge a trunk whose cells hold
    // only its dark bark 8 m up; further on a canopy that hides all but every seventh cell of the verge.
    constexpr float asphalt = 20, verge = 80, bark = 10, crown = 15;
    auto tile = std::make_unique<HeightTile>();
    for (std::int32_t y = 0; y < kTile; ++y)
        for (std::int32_t x = 0; x < kTile; ++x) {
            const auto i = std::size_t(indexInTile(x, y));
            tile->lowest[i] = 100, tile->lowestIntensity[i] = x < 40 ? asphalt : verge;
            if (x >= 44 && x <= 45 && y >= 60 && y <= 61) tile->lowest[i] = 108, tile->lowestIntensity[i] = bark;
            // The gaps in the canopy shift by three cells from row to row instead of lining up: at
            // y = 10, x = 82 gives 112, a multiple of 7, and stays verge.
            if (x >= 80 && x <= 110 && y >= 10 && y <= 40 && (x + 3 * y) % 7 != 0)
                tile->lowest[i] = 106, tile->lowestIntensity[i] = crown;
        }
    HeightGrid grid;
    grid.tiles[tileKey(0, 0)] = std::move(tile);
    buildGroundLayers(grid);
    buildIntensityLayer(grid);
    const HeightTile& t = *heightTileAt(grid, 0, 0);
    auto at = [&](std::int32_t x, std::int32_t y) { return t.intensity[std::size_t(indexInTile(x, y))]; };
    // The first two cells are the trunk's own; the other two are verge beside it, which the dark
    // bark must not alter.
    for (const auto& [x, y] : std::vector<std::array<std::int32_t, 2>>{{44, 60}, {45, 61}, {43, 60}, {47, 62}})
        EXPECT_FLOAT_EQ(at(x, y), verge) << x << " " << y;
    EXPECT_FLOAT_EQ(at(30, 60), asphalt);
    EXPECT_FLOAT_EQ(at(39, 60), asphalt);  // the border between asphalt and verge stays where it is
    EXPECT_FLOAT_EQ(at(40, 60), verge);
    // Here 95 + 3 * 25 = 170 leaves 2 over 7, so this is a crown cell and not one of the gaps.
    EXPECT_FLOAT_EQ(at(95, 25), crown);
}

TEST(GroundGrid, ThePointsRoundTheStationsAreRead)
{
    std::vector<OctPoint> points;
    for (float x = -5; x <= 25; x += 0.5f)
        for (float y = -5; y <= 5; y += 0.5f) points.push_back({x, y, 3.0f});
    // A point without a valid position still counts as read, but must not disturb the ground.
    points.push_back({NAN, 0, 0});
    Along a;
    HeightGrid grid;
    Progress progress;
    ASSERT_TRUE(sampleGround(a.net, a.params, nullptr, points.data(), points.size(), grid, a.result, &progress, a.error)) << a.error;
    EXPECT_EQ(progress.pointsRead.load(), points.size());
    EXPECT_FLOAT_EQ(grid.sample(10, 1).ground, 3.0f);
    EXPECT_TRUE(std::isnan(grid.sample(10, 1).upper));
    EXPECT_TRUE(std::isnan(grid.sample(500, 500).ground)) << "no tile there";

    // From disk: a reader that also returns a point of another block, and one that fails.
    int calls = 0;
    auto reader = [&](const double* lo, const double* hi, std::vector<OctPoint>* out, std::string*) {
        ++calls;
        // The box is half open, so a point on the border of two adjoining blocks is handed out
        // once. The NaN point fails every comparison and is left out.
        for (const OctPoint& q : points)
            if (q.x >= lo[0] && q.x < hi[0] && q.y >= lo[1] && q.y < hi[1]) out->push_back(q);
        out->push_back({float(lo[0] - 100), float(lo[1]), -50.0f});
        return true;
    };
    HeightGrid fromDisk;
    Progress diskProgress;
    ASSERT_TRUE(sampleGround(a.net, a.params, reader, nullptr, 0, fromDisk, a.result, &diskProgress, a.error)) << a.error;
    // Progress counts blocks here: one reader call for each, and all of them done at the end.
    EXPECT_EQ(diskProgress.total.load(), calls);
    EXPECT_EQ(diskProgress.done.load(), calls);
    EXPECT_FLOAT_EQ(fromDisk.sample(10, 1).ground, 3.0f) << "the stray point is not taken";
    // The comma expression stores the message and then returns false.
    auto failing = [](const double*, const double*, std::vector<OctPoint>*, std::string* e) { return *e = "gone", false; };
    EXPECT_FALSE(sampleGround(a.net, a.params, failing, nullptr, 0, fromDisk, a.result, nullptr, a.error));
    EXPECT_EQ(a.error, "reading the points: gone");

    std::vector<OctPoint> far{{500, 500, 1}};
    // The grid still holds the tiles of the first call, yet points that all lie far from the line
    // must fail the run.
    EXPECT_FALSE(sampleGround(a.net, a.params, nullptr, far.data(), far.size(), grid, a.result, nullptr, a.error));
    EXPECT_EQ(a.error, "the cloud has no points along the centre lines");
    Progress cancelled;
    cancelled.cancel = true;
    // A cancelled run returns true, so callers must check the result's flag to tell it from a
    // finished one.
    EXPECT_TRUE(sampleGround(a.net, a.params, nullptr, points.data(), points.size(), grid, a.result, &cancelled, a.error));
    EXPECT_TRUE(a.result.cancelled);
}

}  // namespace
}  // namespace zelt::roads
