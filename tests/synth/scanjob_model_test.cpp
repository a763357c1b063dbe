/*
 * Checks the house, site and station plan of a synthetic scan job in memory, without writing
 * files. buildModel seeds a generator from the parameters and builds the model; plan then lets the
 * same generator, in the state the build left it, place the stations. The tests compare counts,
 * heights and names with values worked out from the parameters, and closedness judges a mesh by
 * its edges and volume.
 */
#include "synth/scanjob_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <map>

namespace zelt {
namespace {

// Hands the generator out after the build, because station planning draws on from that state; a
// freshly seeded one would repeat numbers already used.
ScanJobModel buildModel(const ScanJobParams& P, ScanRng* rngOut = nullptr)
{
    ScanRng rng(P.seed);
    ScanJobModel m;
    m.build(P, rng);
    if (rngOut) *rngOut = rng;
    return m;
}

TEST(ScanJobModel, OneRoomHasOnlyTheMainDoorAndWindowsClearOfIt)
{
    ScanJobParams P;
    P.roomsX = 1;
    P.roomsY = 1;
    const ScanJobModel m = buildModel(P);
    ASSERT_EQ(m.rooms.size(), 1u);
    ASSERT_EQ(m.doors.size(), 1u);
    EXPECT_TRUE(m.doors[0].isMain);
    EXPECT_EQ(m.windowCount, 3);  // the front window would fall on the door
}

TEST(ScanJobModel, DoorsJoinEveryRoom)
{
    // Without extra doors the inner doors form a tree: 3 x 2 rooms need 6 - 1 = 5. With chance 1
    // each pair of neighbours gets one: 2 * 2 + 3 * 1 = 7. The entrance is room nx / 2 in whole
    // numbers, so 5 gives 2. The case 0 x 12 is clamped to 1 x 8, hence 7.
    struct Case {
        int nx, ny;
        double chance;
        std::size_t innerDoors;
        int entrance;
    };
    for (const Case c : {Case{3, 2, 0.0, 5, 1}, Case{3, 2, 1.0, 7, 1}, Case{2, 4, 0.0, 7, 1}, Case{5, 1, 0.0, 4, 2},
                         Case{0, 12, 0.0, 7, 0}}) {
        ScanJobParams P;
        P.roomsX = c.nx;
        P.roomsY = c.ny;
        P.extraDoorChance = c.chance;
        const ScanJobModel m = buildModel(P);
        ASSERT_EQ(m.doors.size(), c.innerDoors + 1) << c.nx << "x" << c.ny;
        EXPECT_EQ(m.doors.back().roomA, c.entrance);
        EXPECT_EQ(m.doors.back().roomB, -1);
        // Every room reachable from the entrance through the doors.
        std::vector<int> reach(m.rooms.size(), 0);
        reach[c.entrance] = 1;
        // Repeats until a pass marks no new room, since the doors may come in any order. The roomB
        // test keeps the main door's -1 from being used as an index.
        for (bool grew = true; grew;) {
            grew = false;
            for (const ScanDoor& d : m.doors)
                if (d.roomB >= 0 && reach[d.roomA] != reach[d.roomB]) reach[d.roomA] = reach[d.roomB] = 1, grew = true;
        }
        for (int r : reach) EXPECT_EQ(r, 1);
    }
}

// Signed volume and open edges of the triangles of one kind.
void closedness(const TriMesh& tris, std::uint8_t kind, std::size_t from, double& volume, int& openEdges,
                int& degenerate)
{
    volume = 0;
    degenerate = 0;
    std::map<std::tuple<long, long, long, long, long, long>, int> edges;
    // Rounds to 1e-6 so that a corner computed separately for two triangles still gets one key.
    auto key = [](Vec3 p) { return std::make_tuple(std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)); };
    for (std::size_t i = from; i < tris.size(); ++i) {
        const ScanTri& t = tris[i];
        if (t.kind != kind) continue;
        // Sums signed tetrahedra from the origin; for a closed surface the parts outside it
        // cancel, wherever the mesh lies.
        volume += dot(t.p0, cross(t.p1, t.p2)) / 6;
        const Vec3 n = cross(t.p1 - t.p0, t.p2 - t.p0);
        if (dot(n, n) < 1e-18) ++degenerate;
        const Vec3 c[3] = {t.p0, t.p1, t.p2};
        for (int e = 0; e < 3; ++e) {
            // Ordering the two ends gives an edge the same key from both of its triangles,
            // whichever way they run along it.
            auto a = key(c[e]), b = key(c[(e + 1) % 3]);
            if (b < a) std::swap(a, b);
            ++edges[std::tuple_cat(a, b)];
        }
    }
    openEdges = 0;
    // Counts edges used once, as at a hole, and also those shared by three or more triangles.
    for (auto& [k, n] : edges) openEdges += n != 2;
}

TEST(ScanJobModel, EllipsoidsAreClosedAtBothPoles)
{
    TriMesh mesh;
    mesh.addEllipsoid({1, 2, 3}, 2, 1.5, 1, 8, 12, kCanopy);
    // Two pole bands of 12 triangles and six bands of 24 make 168.
    EXPECT_EQ(mesh.size(), 168u);
    double volume;
    int open, degenerate;
    closedness(mesh, kCanopy, 0, volume, open, degenerate);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(degenerate, 0);
    // Flat facets enclose less than the ellipsoid, hence the 20 % tolerance; fabs drops the sign,
    // which depends on the winding.
    EXPECT_NEAR(std::fabs(volume), 4.0 / 3 * M_PI * 2 * 1.5 * 1, 0.2 * 4.0 / 3 * M_PI * 3);
}

TEST(ScanJobModel, GroundIsLevelAtTheHouseAndTheRoadIsSunk)
{
    ScanJobParams P;
    const ScanJobModel m = buildModel(P);
    EXPECT_EQ(m.groundHeight(P.houseW / 2 + 2.4, 0), 0.0);
    EXPECT_EQ(m.groundHeight(-P.houseW / 2 - 1, P.houseD / 2 + 2), 0.0);
    // The road inside the margin: the default site puts the road at y = -19, beyond 2.5 m of the house, so
    // check a house wide enough for its margin to reach it.
    ScanJobParams wide;
    wide.houseD = 40;
    wide.siteD = 50;
    const ScanJobModel w = buildModel(wide);
    // Makes sure the road's middle lies inside the levelled margin, where the 3 cm drop is the
    // only height left to measure.
    ASSERT_GE((w.roadY0 + w.roadY1) / 2, w.keepOut[1]);
    EXPECT_NEAR(w.groundHeight(0, (w.roadY0 + w.roadY1) / 2), -0.03, 1e-12);
    ScanJobParams flat = P;
    flat.hillR = 0;
    flat.roughness = 0;
    EXPECT_EQ(buildModel(flat).groundHeight(25, 20), 0.0);
}

TEST(ScanJobModel, SameSeedSameWorldAndTheCountsAreTamed)
{
    ScanJobParams P;
    P.furnitureMin = 3;
    P.furnitureMax = 1;  // raised to the minimum
    const ScanJobModel a = buildModel(P), b = buildModel(P);
    ASSERT_EQ(a.tris.size(), b.tris.size());
    auto same = [](Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    for (std::size_t i = 0; i < a.tris.size(); ++i) {
        const ScanTri &s = a.tris[i], &t = b.tris[i];
        ASSERT_TRUE(same(s.p0, t.p0) && same(s.p1, t.p1) && same(s.p2, t.p2) && s.kind == t.kind) << i;
    }
    EXPECT_LE(a.furnitureCount, 3 * int(a.rooms.size()));
    ScanJobParams bare = P;
    bare.trees = 0;
    bare.bushes = -3;
    bare.windowsPerWall = 0;
    const ScanJobModel c = buildModel(bare);
    EXPECT_TRUE(c.treeBases.empty());
    EXPECT_TRUE(c.bushBases.empty());
    EXPECT_EQ(c.windowCount, 0);
    for (const ScanTri& t : c.tris) {
        EXPECT_NE(t.kind, kCanopy);
        EXPECT_NE(t.kind, kGlass);
    }
}

std::vector<Station> plan(const ScanJobParams& P)
{
    ScanRng rng;
    const ScanJobModel m = buildModel(P, &rng);
    std::vector<Station> s;
    m.planStations(P, rng, s);
    return s;
}

TEST(ScanJobStations, RoomsAndDoorsOfOneRoom)
{
    ScanJobParams P;
    P.roomsX = P.roomsY = 1;
    P.stationsOutside = false;
    const auto s = plan(P);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "room_1_1");
    EXPECT_EQ(s[1].name, "door_main");
    EXPECT_EQ(s[1].kind, "door_main");
    EXPECT_DOUBLE_EQ(s[0].z, P.tripodH);
}

TEST(ScanJobStations, IndoorScannerStaysBelowLintelAndCeiling)
{
    struct Case {
        double tripod, doorZ, roomZ;
    };
    // The height is the smaller of the tripod and 0.15 m below what is overhead, the 2.1 m lintel
    // or the 2.8 m ceiling. A 2.5 m tripod is cut to 1.95 m in a doorway but keeps its height in a
    // room.
    for (const Case c : {Case{1.6, 1.6, 1.6}, Case{2.5, 2.1 - 0.15, 2.5}, Case{2.9, 1.95, 2.8 - 0.15}}) {
        ScanJobParams P;
        P.tripodH = c.tripod;
        P.stationsOutside = false;
        for (const Station& s : plan(P)) EXPECT_DOUBLE_EQ(s.z, s.kind == "room" ? c.roomZ : c.doorZ) << s.name;
    }
}

TEST(ScanJobStations, OutsideStationsKeepClearOfTheHouse)
{
    ScanJobParams P;
    int ring = 0, grid = 0;
    for (const Station& s : plan(P)) {
        if (s.kind != "outside") continue;
        (s.name.rfind("out_ring_", 0) == 0 ? ring : grid)++;
        // Clearing one axis is enough, as a station beside the house may have a y within its
        // depth. The limit works out at 0.1 m outside the wall.
        EXPECT_TRUE(std::fabs(s.x) >= P.houseW / 2 + 0.6 - 0.5 || std::fabs(s.y) >= P.houseD / 2 + 0.6 - 0.5) << s.name;
    }
    // 21 x 17 m ring at 10 m spacing: 3 + 2 + 3 + 2 stations.
    EXPECT_EQ(ring, 10);
    EXPECT_GT(grid, 0);
    ScanJobParams tight;
    tight.siteW = tight.houseW + 8;
    tight.siteD = tight.houseD + 8;
    for (const Station& s : plan(tight)) EXPECT_EQ(s.name.rfind("out_grid", 0), std::string::npos);
}

}  // namespace
}  // namespace zelt
