// Building meshes from hand-made roof models: closed, not self-intersecting and outward by CGAL's judgement,
// with the analytic volume; the corner levels, step walls and the model check.
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/mesh_levels.h"
#include "analysis/buildings/mesh_predicates.h"
#include "mesh_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt::buildings {
namespace {

RoofFace face(std::vector<std::int32_t> outer, double a, double b, double c, std::vector<std::vector<std::int32_t>> holes = {})
{
    RoofFace f;
    f.outer = std::move(outer);
    f.holes = std::move(holes);
    f.a = a;
    f.b = b;
    f.c = c;
    return f;
}

// Models in a frame whose origin is away from (0, 0), so that local and run coordinates differ.
constexpr double kOx = 500, kOy = -200;

RoofModel model(std::vector<Point2> local, std::vector<RoofFace> faces)
{
    RoofModel m;
    m.origin = {kOx, kOy};
    for (const Point2& p : local) m.corners.push_back({p[0] + kOx, p[1] + kOy});
    m.faces = std::move(faces);
    return m;
}

RoofModel flatBox()
{
    return model({{0, 0}, {10, 0}, {10, 6}, {0, 6}}, {face({0, 1, 2, 3}, 0, 0, 5)});
}

RoofModel gable()
{
    return model({{0, 0}, {10, 0}, {10, 3}, {0, 3}, {10, 6}, {0, 6}},
                 {face({0, 1, 2, 3}, 0, 1, 5), face({3, 2, 4, 5}, 0, -1, 11)});
}

RoofModel hip()
{
    return model({{0, 0}, {10, 0}, {10, 6}, {0, 6}, {3, 3}, {7, 3}},
                 {face({0, 1, 5, 4}, 0, 1, 5), face({2, 3, 4, 5}, 0, -1, 11), face({1, 2, 5}, -1, 0, 15),
                  face({3, 0, 4}, 1, 0, 5)});
}

RoofModel lowWing()
{
    return model({{0, 0}, {10, 0}, {10, 4}, {10, 6}, {0, 6}, {16, 0}, {16, 4}},
                 {face({0, 1, 2, 3, 4}, 0, 0, 9), face({1, 5, 6, 2}, 0, 0, 4)});
}

RoofModel courtyard()
{
    return model({{0, 0}, {12, 0}, {12, 12}, {0, 12}, {4, 4}, {4, 8}, {8, 8}, {8, 4}},
                 {face({0, 1, 2, 3}, 0, 0, 6, {{4, 5, 6, 7}})});
}

// Two faces whose heights swap along their shared edge: the south face is lower at x = 0, higher at x = 10.
RoofModel crossing()
{
    return model({{0, 0}, {10, 0}, {10, 3}, {0, 3}, {10, 6}, {0, 6}},
                 {face({0, 1, 2, 3}, 0.2, 0, 5), face({3, 2, 4, 5}, -0.2, 0, 7)});
}

std::size_t countKind(const BuildingMesh& mesh, std::uint8_t kind)
{
    return std::size_t(std::count(mesh.kinds.begin(), mesh.kinds.end(), kind));
}

TEST(BuildingMesh, HandMadeModelsGiveClosedOutwardMeshesOfTheirVolume)
{
    ZELT_REQUIRE_MESH_JUDGE();
    struct Case {
        const char* name;
        RoofModel model;
        double ground, volume;
    };
    const std::vector<Case> cases{
        {"flat box", flatBox(), 0, 300},
        {"gable", gable(), 0, 390},
        {"hip", hip(), 0, 372},
        {"low wing on a tall block", lowWing(), 0, 636},
        {"courtyard", courtyard(), 0, 768},
        {"crossing faces", crossing(), 0, 360},
        {"ground above the roof", flatBox(), 10, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildingMesh mesh;
        ASSERT_TRUE(buildingToMesh(c.model, c.ground, mesh));
        ASSERT_EQ(mesh.faces.size(), mesh.kinds.size());
        const test::MeshVerdict v = test::judgeMesh(mesh);
        ASSERT_TRUE(v.polygonMesh) << v.text;
        EXPECT_TRUE(v.closed) << v.text;
        EXPECT_FALSE(v.selfIntersecting) << v.text;
        EXPECT_TRUE(v.outward) << v.text;
        EXPECT_NEAR(v.volume, c.volume, 1e-6) << v.text;
    }
}

TEST(BuildingMesh, FacesFollowTheRoofAndTheWallsAreOnePerStraightWall)
{
    BuildingMesh mesh;
    ASSERT_TRUE(buildingToMesh(flatBox(), 0, mesh));
    EXPECT_EQ(countKind(mesh, kRoofFace), 1u);
    EXPECT_EQ(countKind(mesh, kOuterWall), 4u);
    EXPECT_EQ(countKind(mesh, kFloor), 1u);
    EXPECT_EQ(mesh.vertices.size(), 8u);
    for (const Point3& v : mesh.vertices) EXPECT_GT(v[0], 400);  // run frame, not local

    // A ridge shares its vertices (one roof level per corner, and the base): no step wall; the gable ends are
    // one wall each, of five corners.
    ASSERT_TRUE(buildingToMesh(gable(), 0, mesh));
    EXPECT_EQ(countKind(mesh, kStepWall), 0u);
    EXPECT_EQ(countKind(mesh, kRoofFace), 2u);
    EXPECT_EQ(countKind(mesh, kOuterWall), 4u);
    EXPECT_EQ(mesh.vertices.size(), 12u);

    // A low wing against a tall block: one step wall, facing the wing (towards +x).
    ASSERT_TRUE(buildingToMesh(lowWing(), 0, mesh));
    ASSERT_EQ(countKind(mesh, kStepWall), 1u);
    const auto wall = std::find(mesh.kinds.begin(), mesh.kinds.end(), kStepWall) - mesh.kinds.begin();
    const auto& f = mesh.faces[std::size_t(wall)];
    const Point3 a = mesh.vertices[f[0]], b = mesh.vertices[f[1]], c = mesh.vertices[f[2]];
    const double nx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
    EXPECT_GT(nx, 0);
    for (std::uint32_t i : f) {
        EXPECT_NEAR(mesh.vertices[i][0], kOx + 10, 1e-9);
        EXPECT_GE(mesh.vertices[i][2], 4 - 1e-9);
    }

    // The courtyard's walls are walls too: 4 outside, 4 round the courtyard; the floor is cut at it.
    ASSERT_TRUE(buildingToMesh(courtyard(), 0, mesh));
    EXPECT_EQ(countKind(mesh, kOuterWall), 8u);
    EXPECT_EQ(countKind(mesh, kFloor), 2u);
    EXPECT_EQ(countKind(mesh, kRoofFace), 2u);

    // Crossing heights get a corner at the crossing (x = 5): two triangular step walls.
    ASSERT_TRUE(buildingToMesh(crossing(), 0, mesh));
    EXPECT_EQ(countKind(mesh, kStepWall), 2u);
    EXPECT_TRUE(std::any_of(mesh.vertices.begin(), mesh.vertices.end(), [](const Point3& v) {
        return std::abs(v[0] - (kOx + 5)) < 1e-9 && std::abs(v[1] - (kOy + 3)) < 1e-9 && std::abs(v[2] - 6) < 1e-9;
    }));
}

TEST(BuildingMesh, TheBaseStaysAtLeastThirtyCentimetresBelowTheRoof)
{
    BuildingMesh mesh;
    ASSERT_TRUE(buildingToMesh(flatBox(), 10, mesh));
    double lowest = 1e300;
    for (const Point3& v : mesh.vertices) lowest = std::min(lowest, v[2]);
    EXPECT_NEAR(lowest, 4.7, 1e-12);
    ASSERT_TRUE(buildingToMesh(flatBox(), 2, mesh));
    lowest = 1e300;
    for (const Point3& v : mesh.vertices) lowest = std::min(lowest, v[2]);
    EXPECT_NEAR(lowest, 2, 1e-12);
}

TEST(BuildingMesh, InconsistentModelsGiveNoMesh)
{
    BuildingMesh mesh;
    RoofModel overlap = flatBox();
    overlap.faces.push_back(overlap.faces[0]);
    EXPECT_FALSE(buildingToMesh(overlap, 0, mesh));
    RoofModel shortRing = flatBox();
    shortRing.faces[0].outer = {0, 1};
    EXPECT_FALSE(buildingToMesh(shortRing, 0, mesh));
    RoofModel repeated = flatBox();
    repeated.faces[0].outer = {0, 1, 1, 2, 3};
    EXPECT_FALSE(buildingToMesh(repeated, 0, mesh));
    EXPECT_FALSE(buildingToMesh(RoofModel{}, 0, mesh));
    // A face that leaves a gap (a wing whose shared edge is split on one side only) does not close.
    RoofModel gap = lowWing();
    gap.faces[1].outer = {1, 5, 6, 2};
    gap.faces[0].outer = {0, 1, 3, 4};
    EXPECT_FALSE(buildingToMesh(gap, 0, mesh));
}

TEST(CheckRoofModel, RejectsOverlapAreaOffAndCrossingRings)
{
    EXPECT_TRUE(checkRoofModel(flatBox(), 60));
    EXPECT_TRUE(checkRoofModel(hip(), 60));
    EXPECT_TRUE(checkRoofModel(courtyard(), 128));
    EXPECT_TRUE(checkRoofModel(flatBox(), 60 * 1.015));
    EXPECT_FALSE(checkRoofModel(flatBox(), 60 * 1.03));
    EXPECT_FALSE(checkRoofModel(flatBox(), 60 * 0.97));
    EXPECT_FALSE(checkRoofModel(RoofModel{}, 0));

    // Two faces over the same half: the area is off and the trial mesh would not close.
    RoofModel overlap = gable();
    overlap.faces[1] = face({0, 1, 2, 3}, 0, 1, 5);
    EXPECT_FALSE(checkRoofModel(overlap, 60));
    // Even with the right area, an overlapping face (a doubly used edge) fails the trial mesh.
    RoofModel doubled = model({{0, 0}, {10, 0}, {10, 6}, {0, 6}, {10, 3}, {0, 3}},
                              {face({0, 1, 4, 5}, 0, 0, 5), face({0, 1, 2, 3}, 0, 0, 6)});
    EXPECT_FALSE(checkRoofModel(doubled, 90));

    // A ring of positive area whose edges 3-4 and 0-1 cross: their corners are reported.
    RoofModel crossed = model({{0, 0}, {10, 0}, {10, 10}, {4, 10}, {6, -2}}, {face({0, 1, 2, 3, 4}, 0, 0, 5)});
    std::vector<std::int32_t> problems;
    EXPECT_FALSE(checkRoofModel(crossed, 46, &problems));
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems, (std::vector<std::int32_t>{0, 1, 3, 4}));
    // A ring that doubles back along itself (corner 2 lies on the edge from 3 to 0) touches itself.
    RoofModel touching = model({{0, 3.5}, {0, 0}, {2, 3.5}, {2.25, 3.5}}, {face({1, 2, 3, 0}, 0, 0, 5)});
    problems.clear();
    EXPECT_FALSE(checkRoofModel(touching, indexedRingArea(touching.corners, {1, 2, 3, 0}), &problems));
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems, (std::vector<std::int32_t>{0, 2, 3}));
    // A face of no area reports its ring.
    RoofModel sliver = model({{0, 0}, {10, 0}, {20, 0}}, {face({0, 1, 2}, 0, 0, 5)});
    problems.clear();
    EXPECT_FALSE(checkRoofModel(sliver, 0, &problems));
    EXPECT_EQ(problems, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(SplitFaceAtHoles, TwoBridgesPerHoleGiveHoleFreePiecesCoveringTheFace)
{
    const std::vector<Point2> corners{{0, 0}, {12, 0}, {12, 12}, {0, 12}, {4, 4}, {4, 8}, {8, 8}, {8, 4},
                                      {9, 9}, {9, 10}, {10, 10}, {10, 9}};
    std::vector<std::vector<std::int32_t>> pieces;
    ASSERT_TRUE(splitFaceAtHoles(corners, {0, 1, 2, 3}, {{4, 5, 6, 7}, {8, 9, 10, 11}}, pieces));
    double area = 0;
    for (const auto& p : pieces) {
        EXPECT_GT(indexedRingArea(corners, p), 0);
        area += indexedRingArea(corners, p);
    }
    EXPECT_NEAR(area, 144 - 16 - 1, 1e-9);
    EXPECT_EQ(pieces.size(), 3u);
    pieces.clear();
    ASSERT_TRUE(splitFaceAtHoles(corners, {0, 1, 2, 3}, {}, pieces));
    EXPECT_EQ(pieces.size(), 1u);
}

TEST(MeshLevels, CornersShareALevelWithinFiveCentimetres)
{
    BuildingMesh mesh;
    for (const auto& [step, levels] : std::vector<std::pair<double, std::size_t>>{{0.04, 2}, {0.06, 3}}) {
        MeshWork w;
        w.mesh = &mesh;
        w.corners = {{0, 0}, {10, 0}, {10, 3}, {0, 3}, {10, 6}, {0, 6}};
        w.faces.push_back({{{0, 1, 2, 3}}, 0, 0, 5});
        w.faces.push_back({{{3, 2, 4, 5}}, 0, 0, 5 + step});
        ASSERT_TRUE(w.checkEdgeUse());
        w.cornerLevels(0);
        EXPECT_EQ(w.levelHeights[2].size(), levels) << step;  // an outline corner: base plus the roof levels
        EXPECT_DOUBLE_EQ(w.levelHeights[2][0], 0);
        if (levels == 2) {
            EXPECT_NEAR(w.levelHeights[2][1], 5 + step / 2, 1e-12);
        }
        EXPECT_EQ(w.levelOf(2, 0) == w.levelOf(2, 1), levels == 2);
    }
    MeshWork w;
    w.mesh = &mesh;
    w.corners = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
    w.faces.push_back({{{0, 1, 2, 3}}, 0, 0, 6});
    ASSERT_TRUE(w.checkEdgeUse());
    w.cornerLevels(10);
    EXPECT_DOUBLE_EQ(w.base, 5.7);
    w.faces.push_back({{{0, 1, 2, 3}}, 0, 0, 6});
    EXPECT_FALSE(w.checkEdgeUse());

    mesh = {};
    w.appendMeshFace({1, 1, 2, 3, 1}, kRoofFace);
    w.appendMeshFace({1, 2, 2, 1}, kRoofFace);
    ASSERT_EQ(mesh.faces.size(), 1u);
    EXPECT_EQ(mesh.faces[0], (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(MeshPredicates, CrossingsAndBlockedDiagonals)
{
    EXPECT_TRUE(segmentsCross({0, 0}, {2, 2}, {0, 2}, {2, 0}));
    EXPECT_FALSE(segmentsCross({0, 0}, {2, 2}, {2, 2}, {3, 0}));  // touching at an end
    EXPECT_FALSE(segmentsCross({0, 0}, {2, 0}, {1, 0}, {3, 0}));  // overlapping along a line
    EXPECT_FALSE(segmentsCross({0, 0}, {2, 0}, {1, 0}, {1, 1}));  // touching inside
    const std::vector<Point2> corners{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {1, 1}, {3, 1}};
    const std::vector<CornerEdge> ring{{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    EXPECT_FALSE(diagonalBlocked(corners, 0, 2, ring, {}));
    EXPECT_TRUE(diagonalBlocked(corners, 0, 1, ring, {}));  // a ring edge
    EXPECT_TRUE(diagonalBlocked(corners, 0, 2, ring, {{3, 4}}));  // runs through corner 4
    EXPECT_TRUE(diagonalBlocked(corners, 0, 2, ring, {{5, 6}}));  // ... and ends inside nothing, but 5 lies on it
    EXPECT_TRUE(diagonalBlocked(corners, 1, 3, ring, {{0, 2}}));  // crosses
    EXPECT_NEAR(indexedRingArea(corners, {0, 1, 2, 3}), 16, 1e-12);
    EXPECT_NEAR(indexedRingArea(corners, {3, 2, 1, 0}), -16, 1e-12);
    EXPECT_TRUE(insideIndexedRing(corners, {0, 1, 2, 3}, {1, 3}));
    EXPECT_FALSE(insideIndexedRing(corners, {0, 1, 2, 3}, {5, 3}));
    EXPECT_FALSE(insideIndexedRing(corners, {}, {1, 1}));
}

TEST(PlaneSums, FitAndRms)
{
    PlaneSums s;
    s.add(0, 0, 1);
    s.add(1, 0, 3);
    s.add(0, 1, 0);
    Plane p{};
    ASSERT_TRUE(s.fit(p));
    EXPECT_NEAR(p[0], 2, 1e-12);
    EXPECT_NEAR(p[1], -1, 1e-12);
    EXPECT_NEAR(p[2], 1, 1e-12);
    EXPECT_EQ(s.rms(p), 0);
    PlaneSums line;
    line.add(0, 0, 1);
    line.add(1, 1, 2);
    line.add(2, 2, 5);
    EXPECT_FALSE(line.fit(p));
    PlaneSums two;
    two.add(0, 0, 0);
    two.add(1, 0, 0);
    EXPECT_FALSE(two.fit(p));
    // Points on a plane far from the origin: rounding would make the sum negative, the RMS stays 0.
    PlaneSums far;
    for (int i = 0; i < 20; ++i) far.add(1000 + 0.1 * i, 2000 + 0.37 * (i % 7), 0.3 * (1000 + 0.1 * i) + 400.1);
    EXPECT_LT(far.rms({0.3, 0, 400.1}), 1e-4);  // rounding only, never NaN
    EXPECT_NEAR(far.rms({0.3, 0, 400.2}), 0.1, 1e-6);
    EXPECT_EQ(PlaneSums{}.rms({1, 2, 3}), 0);
}

}  // namespace
}  // namespace zelt::buildings
