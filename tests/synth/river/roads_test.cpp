// The road network, its heights and truth, the corridors cut into the ground and the bridge.
#include "synth/river/builder.h"
#include "synth/river/parallel.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zelt::synth::river {
namespace {

// Checks the road network from its plan to its truth lines. Two tests run makeValleyAndWater and
// makeRoads on a full site and compare the order of names, the heights at the deck and the truth
// records. Others set a flat grid and hand-made roads or bridge ends, then call a single step such
// as pinRoadEnd, cutRoads or makeBridge, so that expected heights can be worked out by hand. The
// last test runs the whole chain and compares the traced edges with an outside contour tool.
Scene sceneOf(Params p)
{
    Scene s;
    s.params = clampParams(p);
    return s;
}

std::vector<std::string> namesOf(const Builder& b)
{
    std::vector<std::string> names;
    for (const Road& r : b.roads) names.push_back(r.name);
    return names;
}

const Road* roadNamed(const Builder& b, const std::string& name)
{
    // The pointer leads into b.roads and holds only until that list changes; null means no road
    // has the name.
    for (const Road& r : b.roads)
        if (r.name == name) return &r;
    return nullptr;
}

// A flat grid of the given size for the steps that only need ground, water and surface kinds.
void flatSite(Builder& b, double length, double width, double cell, float height)
{
    Scene& s = b.scene;
    // Builder and scene each keep their own size and cell, and the two have to agree, so both are
    // set together.
    b.siteLength = s.siteLength = length;
    b.siteWidth = s.siteWidth = width;
    b.cell = s.cell = cell;
    // One node more than cells: 100 m at 0.25 m gives 401 nodes.
    b.nx = s.nx = int(std::ceil(length / cell)) + 1;
    b.ny = s.ny = int(std::ceil(width / cell)) + 1;
    const std::size_t n = std::size_t(s.nx) * std::size_t(s.ny);
    s.ground.assign(n, height);
    s.waterBase.assign(n, 0);
    s.waterId.assign(n, 0);
    s.surfaceKind.assign(n, 0);
}

TEST(RiverRoads, WithoutATownTheRoundaboutAndItsRoadsComeFirstThenTheCountryRoads)
{
    Params p;
    p.cell = 1;
    p.townDensity = 0;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    b.makeValleyAndWater();
    b.makeRoads();
    const std::vector<std::string> names = namesOf(b);
    ASSERT_GE(names.size(), 7u);
    // The order matters beyond the names: tests here find roads by position, and junctions look
    // only at roads earlier in the list.
    const std::vector<std::string> first{"roundabout", "main road (north approach)", "main road (south approach)",
                                         "north road", "west road", "east road", "dirt road east"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7), first);
    EXPECT_TRUE(b.roads[5].joinStart);
    EXPECT_FALSE(b.hasTown);
    int lanes = 0;
    for (const std::string& n : names) {
        EXPECT_EQ(n.find("avenue"), std::string::npos);
        EXPECT_EQ(n.find("street"), std::string::npos);
        // The north lane is left out because it is named by side and is not one of the three
        // counted lanes.
        lanes += n.rfind("farm lane ", 0) == 0 && n != "farm lane north";
    }
    EXPECT_EQ(lanes, 3);
    // The approaches meet the deck exactly; the roundabout stands at least hw + 70 from the bridge.
    EXPECT_DOUBLE_EQ(b.roads[1].z.front(), b.deckZ);
    EXPECT_DOUBLE_EQ(b.roads[2].z.back(), b.deckZ);
    EXPECT_GE(length(b.roundaboutCentre - b.bridgeCentre), b.courseHalfWidth(b.bridgeX) + 70 - 1e-9);
    EXPECT_TRUE(b.powerLine.present);
    EXPECT_DOUBLE_EQ(b.powerLine.from.x, 0.035 * 1500);
    EXPECT_DOUBLE_EQ(b.powerLine.to.y, 806);
    // The truth: no approach or lane entry, one main road and no avenue.
    ASSERT_EQ(s.roads.size(), b.roads.size() - 1);
    bool main = false;
    for (const RoadTruth& r : s.roads) {
        EXPECT_NE(r.name.rfind("main road (", 0), 0u) << r.name;
        EXPECT_NE(r.name, "avenue");
        if (r.name == "main road") {
            main = true;
            EXPECT_DOUBLE_EQ(r.width, 7.2);
            EXPECT_EQ(r.kind, "paved");
        }
        if (r.name == "roundabout") {
            EXPECT_TRUE(r.closed);
            EXPECT_EQ(r.kind, "roundabout");
        }
    }
    EXPECT_TRUE(main);
}

TEST(RiverRoads, WithATownTheAvenueStreetsAndTruthFollowTheirOrder)
{
    Params p;
    p.cell = 1;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    b.makeValleyAndWater();
    b.makeRoads();
    ASSERT_TRUE(b.hasTown);
    const std::vector<std::string> names = namesOf(b);
    const std::vector<std::string> first{"roundabout", "main road (north approach)", "main road (south approach)",
                                         "north road", "west road", "avenue (north lane)", "avenue (south lane)",
                                         "avenue (east part)", "east road"};
    ASSERT_GE(names.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 9), first);
    // Cross streets by station, streets by row (S before N), then the riverside street and the country roads.
    int lastCross = 0, phase = 0;
    for (std::size_t i = 9; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n.rfind("cross street ", 0) == 0) {
            EXPECT_EQ(phase, 0) << n;
            // The prefix has 13 characters, so the rest is the number. Numbers must rise but may
            // leave gaps.
            const int number = std::stoi(n.substr(13));
            EXPECT_GT(number, lastCross);
            lastCross = number;
        } else if (n.rfind("street ", 0) == 0) {
            EXPECT_LE(phase, 1) << n;
            phase = 1;
        } else if (n == "riverside street") {
            EXPECT_LE(phase, 1);
            phase = 2;
        } else {
            phase = 3;
        }
    }
    EXPECT_GT(lastCross, 0);
    // The two-lane part takes half the avenue but at most 300 m: an avenue of 500 m would have 250
    // m of it, one of 700 m the full 300.
    EXPECT_DOUBLE_EQ(b.dualLength, std::min(0.5 * b.avenueLength, 300.0));
    const Road* lane = roadNamed(b, "avenue (north lane)");
    ASSERT_TRUE(lane);
    EXPECT_TRUE(lane->urban);
    EXPECT_EQ(lane->footway, 2.0);
    // Every road is in the truth twice with the same points: one record and one input line.
    std::vector<const TruthLine*> input;
    for (const TruthLine& l : s.truthLines)
        if (l.layer == "ROADS_INPUT") input.push_back(&l);
    // Records and input lines are matched by position, so both lists must be filled in the same
    // order.
    ASSERT_EQ(input.size(), s.roads.size());
    for (std::size_t k = 0; k < input.size(); ++k) {
        EXPECT_EQ(input[k]->closed, s.roads[k].closed);
        ASSERT_EQ(input[k]->points.size(), s.roads[k].centre.size());
    }
    // The joined roads, main road and avenue, are written after all the single ones.
    EXPECT_EQ(s.roads.back().name, "avenue");
    EXPECT_DOUBLE_EQ(s.roads.back().width, 16.2);
    EXPECT_EQ(s.roads[s.roads.size() - 2].name, "main road");
}

TEST(RiverRoads, FlaresWidenTheEndsAndFadeOut)
{
    Road r;
    r.halfWidth = 3;
    r.flareStart = r.flareEnd = 2.5;
    r.s = {0, 50};
    // Pairs of station and half width. The flare grows to its full 2.5 m at 3.2 m from the end,
    // then fades over 6 m; halfway, at 6.2 m, a quarter is left: 3 + 0.625. The far end mirrors
    // this, so 48.4 on a 50 m road equals 1.6.
    const double cases[][2] = {{0, 3}, {1.6, 4.25}, {3.2, 5.5}, {6.2, 3 + 2.5 * 0.25}, {9.2, 3}, {25, 3},
                               {48.4, 4.25}, {50, 3}};
    for (const auto& c : cases) EXPECT_NEAR(roadHalfWidthAt(r, c[0]), c[1], 1e-12) << c[0];
}

TEST(RiverRoads, PinnedEndsAndJunctionsBlendTheHeights)
{
    Scene s = sceneOf(Params{});
    Builder b(s, nullptr);
    flatSite(b, 200, 100, 1, 0);
    Road r;
    for (int i = 0; i <= 150; ++i) r.centre.push_back({20.0 + i, 50});
    r.s.resize(r.centre.size());
    // Points are 1 m apart, so an index is also a station in metres.
    for (std::size_t i = 0; i < r.s.size(); ++i) r.s[i] = double(i);
    r.z.assign(r.centre.size(), 0.0);
    b.pinRoadEnd(r, 5, false);
    EXPECT_DOUBLE_EQ(r.z.front(), 5);
    // From 5 m the profile falls by 5.5 cm per metre: 2.25 m is left at station 50, and it meets
    // the old height 0 near station 91. Station 130 must therefore be unchanged.
    EXPECT_NEAR(r.z[50], 5 - 0.055 * 50, 1e-9);  // past the 14 m blend and inside the straight fall
    EXPECT_NEAR(r.z[130], 0, 1e-12);
    // Starts at 20 to stay clear of the blend at the pinned end.
    for (std::size_t i = 20; i + 1 < r.z.size(); ++i) EXPECT_LE(r.z[i] - r.z[i + 1], 0.055 + 1e-9) << i;
    // The last argument selects the far end of the road.
    b.pinRoadEnd(r, 1, true);
    EXPECT_DOUBLE_EQ(r.z.back(), 1);

    // A junction looks only at earlier roads, within their half width + 2.5 m.
    Road crossing;
    crossing.halfWidth = 3;
    crossing.centre = {{100, 40}, {100, 50}, {100, 60}};
    crossing.z = {7, 8, 9};
    b.roads = {crossing};
    double z = 0;
    // The reach is 3 + 2.5 = 5.5 m: a point 4 m away takes the height 8 of the nearest centre
    // point, one at 5.6 m takes none.
    EXPECT_TRUE(b.junctionHeight({104, 50}, 1, z));
    EXPECT_EQ(z, 8);
    EXPECT_FALSE(b.junctionHeight({105.6, 50}, 1, z));
    // Index 0 has no earlier road, so even a point right on the crossing finds nothing.
    EXPECT_FALSE(b.junctionHeight({100, 50}, 0, z));
}

TEST(RiverRoads, ACountryRoadIsCamberedPaintedAndDitched)
{
    Scene s = sceneOf(Params{});
    Builder b(s, nullptr);
    flatSite(b, 100, 60, 0.25, 10);
    Road r;
    r.name = "test road";
    r.halfWidth = 3;
    r.ditches = true;
    for (int i = 0; i <= 100; ++i) r.centre.push_back({double(i), 30});
    for (int i = 0; i <= 100; ++i) r.s.push_back(i);
    r.z.assign(r.centre.size(), 10.0);
    Road ring;  // cutRoads raises the first road's island; keep it far off
    ring.halfWidth = 3.5;
    ring.closed = true;
    b.roundaboutCentre = {-1000, -1000};
    b.roads = {ring, r};
    b.roads[0].centre = {{-1000, -1000}};
    b.roads[0].z = {0};
    b.roads[0].s = {0};
    b.cutRoads();
    // Column 200 is x = 50, halfway along the road and far from its ends; y is turned into the
    // nearest row.
    auto at = [&](double y) { return s.node(200, int(std::lround(y / 0.25))); };
    // Clearance is the signed distance to the road's edge: minus the half width on the centre
    // line, 0 at the edge and positive outside.
    EXPECT_EQ(b.roadClearance[at(30)], -3.0f);
    EXPECT_EQ(s.surfaceKind[at(30)], 14);            // centre line
    EXPECT_EQ(s.surfaceKind[at(32.75)], 13);         // edge line 0.25 m inside the edge
    EXPECT_EQ(s.surfaceKind[at(31)], 7);             // asphalt
    EXPECT_EQ(b.roadClearance[at(33)], 0.0f);        // the edge counts as road
    EXPECT_EQ(s.surfaceKind[at(33)], 7);
    EXPECT_EQ(s.surfaceKind[at(33.5)], 4);           // shoulder
    EXPECT_EQ(b.roadIndex[at(30)], 1);
    EXPECT_NEAR(s.ground[at(30)], 10, 1e-6);
    // The camber drops 6 cm over the 3 m half width.
    EXPECT_NEAR(s.ground[at(33)], 10 - 0.06, 1e-6);
    // The ditch, centred 2.8 m beyond the edge and 0.5 m deep, under the bank's blend (node 2.75 m out).
    const double e = 10 - 0.06 - 0.05, o = 10, g = 2.75;
    // The blend is 1.7 * 0.11 + 2.5 = 2.69 m wide, raised to the minimum of 3, so u = 1.75 / 3 =
    // 0.583. The bank then gives 9.959 and the ditch takes off 0.498, which leaves about 9.461.
    const double u = std::clamp((g - 1) / std::clamp(1.7 * std::abs(o - e) + 2.5, 3.0, 25.0), 0.0, 1.0);
    const double q = (g - 2.8) / 0.8;
    EXPECT_NEAR(s.ground[at(33 + g)], e + u * u * (3 - 2 * u) * (o - e) - 0.5 * std::exp(-q * q), 1e-5);
    // 26 m from the edge the first value still stands: cutRoads writes clearance only near a road.
    EXPECT_EQ(b.roadClearance[at(59)], 1e9f);
}

TEST(RiverRoads, TheBridgeHasItsSegmentsPiersAbutmentsAndTruth)
{
    struct Case {
        double span;
        int segments, piers;
    };
    // Segments are about 5 m long: 73 m gives 15, 50 m gives 10 and 20 m gives 4.
    for (const Case c : {Case{73, 15, 2}, Case{50, 10, 1}, Case{20, 4, 1}}) {
        Scene s = sceneOf(Params{});
        Builder b(s, nullptr);
        flatSite(b, 200, 200, 1, 0);
        b.bridgeSouthEnd = {100, 50};
        b.bridgeNorthEnd = {100, 50 + c.span};
        // Set by hand, so it must be the unit vector from the south end to the north end.
        b.bridgeAxis = {0, 1};
        b.deckZ = 10;
        b.makeBridge();
        EXPECT_EQ(s.materials.size(), 3u);
        EXPECT_EQ(s.materials[2].cls, 17);
        // Each segment has 24 triangles, each pier 20 and the abutments 20 together: the 73 m
        // bridge has 360 + 40 + 20 = 420.
        EXPECT_EQ(s.triangles.size(), std::size_t(c.segments * 12 * 2 + c.piers * 20 + 20)) << c.span;
        ASSERT_EQ(s.truthLines.size(), 3u);
        EXPECT_EQ(s.truthLines[0].layer, "BRIDGE_TRUTH");
        EXPECT_TRUE(s.truthLines[0].closed);
        for (const Vec3& v : s.truthLines[0].points) EXPECT_EQ(v.z, 10);
        EXPECT_NEAR(s.truthLines[0].points[1].y, 50 + c.span, 1e-9);
        for (int k : {1, 2}) {
            EXPECT_EQ(s.truthLines[std::size_t(k)].layer, "ROADS_TRUTH");
            ASSERT_EQ(s.truthLines[std::size_t(k)].points.size(), 9u);
            // The edge line starts 2 cm above the deck, and its middle point, the fifth of nine,
            // is 35 cm higher.
            EXPECT_NEAR(s.truthLines[std::size_t(k)].points[0].z, 10.02, 1e-12);
            EXPECT_NEAR(s.truthLines[std::size_t(k)].points[4].z, 10.37, 1e-12);
        }
        EXPECT_NEAR(s.truthLines[1].points[0].x, 103.6, 1e-9);  // the -q side first (q points west)
    }
    // A deck less than 2.5 m above the ground has no pier.
    Scene s = sceneOf(Params{});
    Builder b(s, nullptr);
    flatSite(b, 200, 200, 1, 8);
    b.bridgeSouthEnd = {100, 50};
    b.bridgeNorthEnd = {100, 123};
    b.bridgeAxis = {0, 1};
    b.deckZ = 10;
    b.makeBridge();
    // The deck is only 2 m above ground at 8, so the pier term drops out: 360 + 20 = 380.
    EXPECT_EQ(s.triangles.size(), std::size_t(15 * 24 + 20));
}

// The traced road edges lie within two cells of GDAL's 0 contour of the same clearance field.
TEST(RiverRoads, RoadEdgesFollowGdalsContourOfTheClearance)
{
    if (std::system("command -v gdal_contour >/dev/null && /usr/bin/python3 -c 'import shapely' 2>/dev/null") != 0)
        GTEST_SKIP() << "no gdal_contour or shapely";
    Params p;
    p.siteLength = 600;
    p.siteWidth = 400;
    p.cell = 0.5;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    b.makeValleyAndWater();
    b.makeRoads();
    b.cutRoads();
    // The loops below take the first two ROADS_TRUTH lines for the bridge's own edges, so
    // makeBridge has to run before makeWaterTruth.
    b.makeBridge();
    b.makeWaterTruth();
    test::TempDir dir;
    {
        std::ofstream asc(dir / "clearance.asc");
        // The header wants the corner of the lower left cell, while our values sit on nodes; half
        // a cell of shift puts each node at a cell centre.
        asc << "ncols " << s.nx << "\nnrows " << s.ny << "\nxllcorner " << -s.cell / 2 << "\nyllcorner "
            << -s.cell / 2 << "\ncellsize " << s.cell << "\n";
        asc.precision(9);
        // This grid format lists rows from north to south, so the highest j comes first.
        for (int j = s.ny - 1; j >= 0; --j)
            for (int i = 0; i < s.nx; ++i) {
                const float v = b.roadClearance[s.node(i, j)];
                // Untouched nodes hold 1e9. Next to a small negative value this would drag the
                // interpolated 0 crossing almost onto the road node, so they are written as 1,
                // which keeps the sign.
                asc << (v > 1e8f ? 1.0f : v) << (i + 1 < s.nx ? " " : "\n");
            }
    }
    int traced = 0, bridge = 0;
    {
        std::ofstream lines(dir / "lines.txt");
        lines.precision(12);
        for (const TruthLine& l : s.truthLines) {
            if (l.layer != "ROADS_TRUTH") continue;
            if (bridge < 2) {  // the bridge's own two edges come first, from its deck
                ++bridge;
                continue;
            }
            ++traced;
            for (const Vec3& v : l.points) lines << v.x << " " << v.y << " ";
            lines << "\n";
        }
    }
    EXPECT_GT(traced, 4);
    // The tolerance is two cells, here 1 m. Error output joins the verdict, so a failing script
    // shows its message in the test log.
    FILE* pipe = popen(("/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/synth/river/water_truth_check.py '" +
                        (dir / "clearance.asc").string() + "' '" + (dir / "lines.txt").string() + "' " +
                        std::to_string(2 * s.cell) + " 2>&1")
                           .c_str(),
                       "r");
    ASSERT_TRUE(pipe);
    std::string verdict;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) verdict += buffer;
    pclose(pipe);
    EXPECT_EQ(verdict.rfind("ok ", 0), 0u) << verdict;
    // No traced edge crosses the deck.
    const double span = length(b.bridgeNorthEnd - b.bridgeSouthEnd);
    int skipped = 0;
    for (const TruthLine& l : s.truthLines) {
        // The counter moves only on ROADS_TRUTH lines, because the layer test comes first and cuts
        // the rest short.
        if (l.layer != "ROADS_TRUTH" || skipped++ < 2) continue;
        for (const Vec3& v : l.points) {
            const Vec2 r = Vec2{v.x, v.y} - b.bridgeSouthEnd;
            const double along = dot(r, b.bridgeAxis);
            // The cross product with the unit axis gives the distance from the bridge's centre
            // line. Points within 0.5 m of either end are let off, as the edges of the approaches
            // may come up to the deck there.
            const double across = std::abs(r.y * b.bridgeAxis.x - r.x * b.bridgeAxis.y);
            EXPECT_FALSE(along > 0.5 && along < span - 0.5 && across < 3.6 + 1.0) << v.x << " " << v.y;
        }
    }
}

}  // namespace
}  // namespace zelt::synth::river
