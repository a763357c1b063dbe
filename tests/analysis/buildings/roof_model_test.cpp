// The roof model of a footprint from a block's roof grid: the model grid and its cleaning, the partition graph,
// the fitted faces, the retries and the flat fallbacks.
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_flat.h"
#include "analysis/buildings/roof_graph.h"
#include "analysis/buildings/roof_model.h"
#include "analysis/buildings/roof_model_grid.h"
#include "mesh_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace zelt::buildings {
namespace {

// The footprint [100, 110] x [50, 56] on a roof grid of 0.5 m laid over it as the roof analysis lays it.
constexpr double kX0 = 99.5, kY0 = 49.5, kCell = 0.5;

// Counter-clockwise from the low corner. The defaults give 10 x 6 = 60 m2, the area the face sums
// below are held against.
Footprint rectangle(double x0 = 100, double y0 = 50, double x1 = 110, double y1 = 56)
{
    Footprint f;
    f.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    f.owner = 0;
    return f;
}

// Labels and heights from the run-frame position of each cell centre; planes given in run coordinates
// (z = a x + b y + c) are moved into the grid's local frame.
RoofGridView view(const std::vector<Plane>& runPlanes, const std::function<std::int32_t(double, double)>& labelAt,
                  const std::function<double(double, double)>& heightAt)
{
    RoofGridView v;
    v.x0 = kX0;
    v.y0 = kY0;
    v.cell = kCell;
    // 23 x 15 cells reach from 99.5 to 111 and from 49.5 to 57: one empty cell on the low sides of
    // the footprint and two on the high sides.
    v.columns = 23;
    v.rows = 15;
    // Putting x = x' + kX0 and y = y' + kY0 into the plane changes only its constant. The gable's
    // z = y - 45 becomes z = y' + 4.5, which is still 5 m at the eaves, where y' = 0.5.
    for (const Plane& p : runPlanes) v.planes.push_back({p[0], p[1], p[2] + p[0] * kX0 + p[1] * kY0});
    for (std::int32_t j = 0; j < v.rows; ++j)
        for (std::int32_t i = 0; i < v.columns; ++i) {
            const double x = kX0 + (i + 0.5) * kCell, y = kY0 + (j + 0.5) * kCell;
            // Cell centres lie at odd quarter metres, so none falls on a wall and the strict
            // comparisons leave no doubtful cell.
            const bool inside = x > 100 && x < 110 && y > 50 && y < 56;
            v.labels.push_back(inside ? labelAt(x, y) : -1);
            // Label -1 and a NaN height are also what the roof analysis leaves in cells outside
            // its mask.
            v.heights.push_back(inside ? float(heightAt(x, y)) : std::numeric_limits<float>::quiet_NaN());
        }
    return v;
}

// Eaves at 5 m along y = 50 and y = 56. The planes z = y - 45 and z = 61 - y meet at 8 m on y =
// 53, which runs between two rows of cell centres, so no cell straddles the ridge.
RoofGridView gableView()
{
    return view({{0, 1, -45}, {0, -1, 61}}, [](double, double y) { return y < 53 ? 0 : 1; },
                [](double, double y) { return 5 + std::min(y - 50, 56 - y); });
}

// Four planes rising at 45 degrees from the walls at 5 m. The ridge runs at 8 m from (103, 53) to
// (107, 53), each end being 3 m from three walls.
RoofGridView hipView()
{
    const std::vector<Plane> planes{{0, 1, -45}, {0, -1, 61}, {-1, 0, 115}, {1, 0, -95}};
    return view(planes,
                [](double x, double y) {
                    // Distances to the walls, in the order of the planes. The nearest wall has the
                    // lowest plane, and that one is the roof. On a tie the smaller index stays, so
                    // cells on the hip diagonals go to the long sides.
                    const double d[4] = {y - 50, 56 - y, 110 - x, x - 100};
                    std::int32_t best = 0;
                    for (std::int32_t k = 1; k < 4; ++k)
                        if (d[k] < d[best]) best = k;
                    return best;
                },
                [](double x, double y) { return 5 + std::min(std::min(y - 50, 56 - y), std::min(110 - x, x - 100)); });
}

// The signed area of a face by the shoelace formula. Holes are added, not subtracted, because they
// run against the outer ring and so come out negative; a ring with the wrong turn shows up as a
// wrong sum.
double faceArea(const RoofModel& m, const RoofFace& f)
{
    std::vector<Point2> local;
    // Taking off the origin first keeps the products small, so that little is lost to rounding
    // when they cancel.
    for (const Point2& c : m.corners) local.push_back({c[0] - m.origin[0], c[1] - m.origin[1]});
    double a = 0;
    auto ringArea = [&](const std::vector<std::int32_t>& r) {
        double s = 0;
        for (std::size_t k = 0; k < r.size(); ++k) {
            const Point2 p = local[r[k]], q = local[r[(k + 1) % r.size()]];
            s += p[0] * q[1] - q[0] * p[1];
        }
        return s / 2;
    };
    a += ringArea(f.outer);
    for (const auto& h : f.holes) a += ringArea(h);
    return a;
}

// Goes through the faces rather than the corner list, so a corner that no outer ring uses does not
// count as found.
bool hasCornerNear(const RoofModel& m, Point2 p, double tolerance)
{
    for (const RoofFace& f : m.faces)
        for (std::int32_t c : f.outer)
            if (std::hypot(m.corners[c][0] - p[0], m.corners[c][1] - p[1]) <= tolerance) return true;
    return false;
}

TEST(RoofModel, AGableGivesTwoFacesInTheFirstPass)
{
    BuildingParams params;
    BuildingStats stats;
    RoofModel model;
    std::vector<int> passes;
    RoofModelProbe probe;
    // Called for each attempt at the model; a list holding just one 1 therefore means that no
    // retry was needed.
    probe.attempt = [&](int pass, const RoofAttemptFlags&) { passes.push_back(pass); };
    ASSERT_TRUE(buildRoofModel(gableView(), rectangle(), {}, 3, params, stats, model, &probe));
    EXPECT_FALSE(model.flat);
    EXPECT_EQ(stats.flatRoofs, 0u);
    ASSERT_EQ(model.faces.size(), 2u);
    EXPECT_EQ(passes, (std::vector<int>{1}));
    EXPECT_NEAR(faceArea(model, model.faces[0]) + faceArea(model, model.faces[1]), 60, 1e-6);
    EXPECT_NEAR(faceArea(model, model.faces[0]), 30, 1e-6);
    EXPECT_TRUE(hasCornerNear(model, {100, 53}, 1e-9));
    EXPECT_TRUE(hasCornerNear(model, {110, 53}, 1e-9));

    ZELT_REQUIRE_MESH_JUDGE();
    BuildingMesh mesh;
    ASSERT_TRUE(buildingToMesh(model, 0, mesh));
    const test::MeshVerdict v = test::judgeMesh(mesh);
    EXPECT_TRUE(v.closed && v.outward && !v.selfIntersecting) << v.text;
    // Walls up to the eaves give 60 * 5 = 300 m3, and the gable above them 10 * (6 * 3 / 2) = 90.
    EXPECT_NEAR(v.volume, 390, 1e-6) << v.text;
}

TEST(RoofModel, AHipGivesFourFacesWithItsHipAndRidgeVerticesInPlace)
{
    BuildingParams params;
    BuildingStats stats;
    RoofModel model;
    ASSERT_TRUE(buildRoofModel(hipView(), rectangle(), {}, 3, params, stats, model));
    EXPECT_FALSE(model.flat);
    ASSERT_EQ(model.faces.size(), 4u);
    for (const Point2& p : std::vector<Point2>{{103, 53}, {107, 53}, {100, 50}, {110, 50}, {110, 56}, {100, 56}})
        EXPECT_TRUE(hasCornerNear(model, p, 0.05)) << p[0] << " " << p[1];
    double total = 0;
    for (const RoofFace& f : model.faces) total += faceArea(model, f);
    // The total is held to 1e-6 although single vertices may be 5 cm off: a moved vertex takes
    // from one face what it gives to its neighbour, so the faces must still tile the footprint
    // without gap or overlap.
    EXPECT_NEAR(total, 60, 1e-6);
    ZELT_REQUIRE_MESH_JUDGE();
    BuildingMesh mesh;
    ASSERT_TRUE(buildingToMesh(model, 0, mesh));
    const test::MeshVerdict v = test::judgeMesh(mesh);
    EXPECT_TRUE(v.closed && v.outward && !v.selfIntersecting) << v.text;
    // 300 m3 below the eaves, 4 * 9 = 36 under the 4 m of ridge, and 36 for the two hip ends,
    // which together form a pyramid of 6 x 6 m and 3 m height.
    EXPECT_NEAR(v.volume, 372, 0.5) << v.text;  // the vertices may sit up to 5 cm off the true hip
}

TEST(RoofModel, ACheckFailureAtARidgeWalksItsWeightsThenThePinnedPass)
{
    BuildingParams params;
    BuildingStats stats;
    RoofModel model;
    std::vector<std::pair<int, double>> seen;  // per attempt: pass, and the ridge's weight (-1 while it may be straight)
    RoofModelProbe probe;
    // Shared by the two callbacks: attempt stores the pass before check is asked about the model
    // of that same attempt.
    int pass = 0;
    probe.attempt = [&](int p, const RoofAttemptFlags& flags) {
        pass = p;
        double weight = -1;
        for (std::size_t c = 0; c < flags.noLine.size(); ++c)
            if (flags.noLine[c] && p == 1) weight = flags.weight[c];
        seen.push_back({p, p == 1 ? weight : flags.weight[0]});
    };
    probe.check = [&](const RoofModel& m, double area, std::vector<std::int32_t>* problems) {
        // The second pass gets the real check, so the build can only end with a sloped roof if the
        // pinned model is valid.
        if (pass == 2) return checkRoofModel(m, area, problems);
        problems->push_back(0);  // the corner of the ridge's first vertex
        return false;
    };
    ASSERT_TRUE(buildRoofModel(gableView(), rectangle(), {}, 3, params, stats, model, &probe));
    // The ridge starts out free to be a straight line. Each reported failure then takes it one
    // step down, through the weights 1, 0.5, 0.25 and 0, and only when 0 fails too does pass 2
    // begin.
    const std::vector<std::pair<int, double>> expected{{1, -1}, {1, 1}, {1, 0.5}, {1, 0.25}, {1, 0}, {2, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(model.flat);
    EXPECT_EQ(model.faces.size(), 2u);
    EXPECT_EQ(stats.flatRoofs, 0u);
}

TEST(RoofModel, FlatFallbacks)
{
    BuildingParams params;
    // One counter for all the cases here, so the expected count goes 1, 2 and stays 2.
    BuildingStats stats;
    RoofModel model;
    // No planes: flat at the fallback height.
    RoofGridView empty = gableView();
    // Labels and heights stay in the grid, with roof heights between 5 and 8 m. The result is
    // nevertheless 3, the height passed in, so without planes the measured heights are not used.
    empty.planes.clear();
    ASSERT_TRUE(buildRoofModel(empty, rectangle(), {}, 3, params, stats, model));
    EXPECT_TRUE(model.flat);
    ASSERT_EQ(model.faces.size(), 1u);
    EXPECT_DOUBLE_EQ(model.faces[0].c, 3);
    EXPECT_EQ(stats.flatRoofs, 1u);

    // A courtyard too small for the model grid: the outline loops do not pair with the rings; flat at the
    // footprint's own median roof height.
    const RoofGridView level = view({{0, 0, 7}}, [](double, double) { return 0; }, [](double, double) { return 7.0; });
    // A courtyard of 5 cm lies between the centres of the 0.5 m cells (103.75 and 104.25 in x), so
    // the grid has no trace of it.
    const Ring tiny{{104, 53.05}, {104, 53.1}, {104.05, 53.1}, {104.05, 53.05}};
    ASSERT_TRUE(buildRoofModel(level, rectangle(), {tiny}, 3, params, stats, model));
    EXPECT_TRUE(model.flat);
    EXPECT_DOUBLE_EQ(model.faces[0].c, 7);
    // The flat model still has the courtyard, since it is made from the rings themselves and not
    // from the grid.
    EXPECT_EQ(model.faces[0].holes.size(), 1u);
    EXPECT_EQ(stats.flatRoofs, 2u);

    // No area: no model, nothing counted.
    EXPECT_FALSE(buildRoofModel(level, rectangle(100, 50, 110, 50), {}, 3, params, stats, model));
    EXPECT_EQ(stats.flatRoofs, 2u);
}

TEST(RoofModel, OrientationOfTheRingsDoesNotMatterAndShortCourtyardsAreIgnored)
{
    BuildingParams params;
    BuildingStats stats;
    const RoofGridView level = view({{0, 0, 7}}, [](double, double) { return 0; }, [](double, double) { return 7.0; });
    // Both the outline and the courtyard are given with the turn opposite to the one the model
    // uses.
    Footprint clockwise = rectangle();
    std::reverse(clockwise.points.begin(), clockwise.points.end());
    const Ring courtyard{{103, 52}, {107, 52}, {107, 54}, {103, 54}};  // counter-clockwise
    const Ring twoPoints{{101, 51}, {102, 51}};
    RoofModel model;
    ASSERT_TRUE(buildRoofModel(level, clockwise, {courtyard, twoPoints}, 3, params, stats, model));
    EXPECT_FALSE(model.flat);
    ASSERT_EQ(model.faces.size(), 1u);
    ASSERT_EQ(model.faces[0].holes.size(), 1u);
    // 60 - 8 = 52. As the area is signed, this holds only if both rings were turned: left as given
    // they would sum to -52, and with the outline alone turned to 68.
    EXPECT_NEAR(faceArea(model, model.faces[0]), 52, 1e-6);
    EXPECT_GT(faceArea(model, model.faces[0]), 0);
}

TEST(RoofModel, HalvesOfOnePlaneMergeUnlessTheirNormalsDifferBeyondTheMergeAngle)
{
    BuildingParams params;
    const double slope = 0.1;
    auto halves = [&](double degrees) {
        // Tilts the second plane further by the given angle: 0.1 is about 5.7 degrees, so 2 more
        // give a slope near 0.135 and 7 more one near 0.226.
        const double s1 = std::tan(std::atan(slope) + degrees * std::numbers::pi / 180);
        const double z105 = 5 + slope * 5;
        // Both planes pass through 5.5 m at x = 105, so there is no step between them. The heights
        // follow the first plane over both halves, which leaves the second plane's tilt as the
        // only difference between the cases.
        return view({{slope, 0, 5 - slope * 100}, {s1, 0, z105 - s1 * 105}}, [](double x, double) { return x < 105 ? 0 : 1; },
                    [&](double x, double) { return 5 + slope * (x - 100); });
    };
    for (const auto& [degrees, faces] : std::vector<std::pair<double, std::size_t>>{{2, 1}, {7, 2}}) {
        BuildingStats stats;
        RoofModel model;
        ASSERT_TRUE(buildRoofModel(halves(degrees), rectangle(), {}, 3, params, stats, model)) << degrees;
        EXPECT_FALSE(model.flat);
        EXPECT_EQ(model.faces.size(), faces) << degrees;
    }
}

TEST(ModelGrid, SubdivisionFollowsTheFootprintCell)
{
    const RoofGridView v = gableView();
    // In the grid's local frame, where the footprint corner (100, 50) is (0.5, 0.5).
    std::vector<Ring> rings{{{0.5, 0.5}, {10.5, 0.5}, {10.5, 6.5}, {0.5, 6.5}}};
    // n is how many model cells fit along one roof cell of 0.5 m: 0.5 / 0.25 = 2. It is held
    // between 1 and 4, so 0.05 gives 4 rather than 10 and 1.0 gives 1 rather than a half.
    for (const auto& [cell, n] : std::vector<std::pair<double, std::int32_t>>{{0.25, 2}, {0.05, 4}, {1.0, 1}, {0.5, 1}}) {
        BuildingParams params;
        params.bldCell = cell;
        ModelGrid grid;
        double z0 = 0;
        EXPECT_EQ(buildModelGrid(v, rings, 3, params, grid, z0), ModelGridOutcome::Cleaned);
        EXPECT_EQ(grid.n, n) << cell;
        // The heights are 5.25, 5.75 and so on to 7.75, each equally frequent. The middle falls
        // between 6.25 and 6.75, and the upper one is taken.
        EXPECT_DOUBLE_EQ(z0, 6.75) << cell;  // the upper median of the cells' top heights
    }
}

TEST(RoofGraph, VerticesChainsAndLoopsOfOneFaceAndOfAGable)
{
    BuildingParams params;
    const std::vector<Ring> rings{{{0.5, 0.5}, {10.5, 0.5}, {10.5, 6.5}, {0.5, 6.5}}};
    const RoofGridView level = view({{0, 0, 7}}, [](double, double) { return 0; }, [](double, double) { return 7.0; });
    ModelGrid grid;
    double z0 = 0;
    ASSERT_EQ(buildModelGrid(level, rings, 3, params, grid, z0), ModelGridOutcome::Cleaned);
    RoofGraph g;
    ASSERT_TRUE(buildRoofGraph(grid, g));
    // A vertex is a place where chains meet. One face alone has none, so its outline is a single
    // closed chain that repeats its first node at the end.
    EXPECT_TRUE(g.vertices.empty());
    ASSERT_EQ(g.chains.size(), 1u);
    EXPECT_TRUE(g.chains[0].closed);
    EXPECT_EQ(g.chains[0].nodes.front(), g.chains[0].nodes.back());
    ASSERT_EQ(g.faceLoops.size(), 1u);
    ASSERT_EQ(g.outlineLoops.size(), 1u);
    EXPECT_EQ(g.faceLoops[0].entries, (std::vector<std::pair<std::int32_t, bool>>{{0, true}}));
    EXPECT_GT(g.outlineLoops[0].area2, 0);
    EXPECT_TRUE(pairOutlineLoops(g, rings));
    // Each ring needs an outline loop of its own; one loop cannot stand for two rings.
    EXPECT_FALSE(pairOutlineLoops(g, {rings[0], rings[0]}));  // a ring the grid does not show

    const RoofGridView gable = gableView();
    ASSERT_EQ(buildModelGrid(gable, rings, 3, params, grid, z0), ModelGridOutcome::Cleaned);
    // The graph of the level roof is still in g, so the counts below also show that a build starts
    // afresh.
    ASSERT_TRUE(buildRoofGraph(grid, g));
    EXPECT_EQ(g.vertices.size(), 2u);
    // The ridge meets the outline at both gable ends. These two vertices cut the outline into two
    // chains, and the ridge is the third.
    EXPECT_EQ(g.chains.size(), 3u);
    EXPECT_EQ(g.faceLoops.size(), 2u);
    EXPECT_EQ(g.outlineLoops.size(), 1u);
    for (const RoofVertex& v : g.vertices) {
        EXPECT_TRUE(v.onOutline);
        EXPECT_EQ(v.chains.size(), 3u);
    }
}

TEST(ModelGrid, SmallRegionsJoinTheFaceAroundThem)
{
    RoofGridView v;
    v.columns = v.rows = 1;
    ModelGrid g;
    g.view = &v;
    g.c = 0.5;  // cells of 0.25 m2
    g.columns = 8;
    g.rows = 8;
    // Three cells make 0.75 m2, below the limit of 1.0, and are absorbed. Four make exactly 1.0
    // and stay, so the limit itself is large enough.
    for (const auto& [cells, absorbed] : std::vector<std::pair<int, bool>>{{3, true}, {4, false}}) {
        g.label.assign(64, 0);
        g.measured.assign(64, 1);
        // Fills a 2 x 2 block row by row from (3, 3), so the cells touch and form one region away
        // from the border.
        for (int k = 0; k < cells; ++k) g.label[std::size_t(g.index(3 + k % 2, 3 + k / 2))] = 1;
        g.absorbSmallRegions(1.0);
        EXPECT_EQ(g.label[std::size_t(g.index(3, 3))] == 0, absorbed) << cells;
        // An absorbed cell also loses its measured mark, since its height belonged to the region
        // that is gone.
        EXPECT_EQ(g.measured[std::size_t(g.index(3, 3))] == 0, absorbed) << cells;
    }
}

TEST(FlatRoofModel, RingsAreMadeLocalAndTheCourtyardBecomesAHole)
{
    // Besides the shift by the origin, a point equal to the one before it and a last point that
    // repeats the first are dropped.
    EXPECT_EQ(localRing({{1, 1}, {2, 1}, {2, 1}, {2, 2}, {1, 1}}, {1, 1}), (Ring{{0, 0}, {1, 0}, {1, 1}}));
    Footprint f = rectangle();
    RoofModel model;
    ASSERT_TRUE(f.flatRoofModel({{{103, 52}, {103, 54}, {107, 54}, {107, 52}}}, 6.5, model));
    EXPECT_TRUE(model.flat);
    EXPECT_EQ(model.corners.size(), 8u);
    ASSERT_EQ(model.faces.size(), 1u);
    ASSERT_EQ(model.faces[0].holes.size(), 1u);
    EXPECT_EQ(model.faces[0].holes[0].size(), 4u);
    EXPECT_EQ(model.faces[0].a, 0);
    EXPECT_EQ(model.faces[0].b, 0);
    EXPECT_EQ(model.faces[0].c, 6.5);
    EXPECT_EQ(model.origin, (Point2{100, 50}));

    // A courtyard crossing the outline fails the check; the outline alone stands.
    ASSERT_TRUE(f.flatRoofModel({{{108, 52}, {112, 52}, {112, 54}, {108, 54}}}, 6.5, model));
    // The call still succeeds: the courtyard reaches x = 112, past the wall at 110, and is given
    // up so that the building keeps a roof.
    EXPECT_TRUE(model.faces[0].holes.empty());
    Footprint line;
    line.points = {{0, 0}, {1, 0}};
    // Two points enclose no area, so there is not even an outline to fall back on.
    EXPECT_FALSE(line.flatRoofModel({}, 1, model));
}

}  // namespace
}  // namespace zelt::buildings
