/*
 * Takes a section from loose picked segments to a written profile. Segments first go through
 * checkSectionChain, which joins them into one ordered list of points or refuses them with a
 * message. The tests of the cut then hand cutSectionProfile such a point list directly, together
 * with triangulated surfaces, and look at the runs of (station, elevation) pairs it returns for a
 * surface. The last test carries those profiles on into a CSV file and reads it back. Stations are
 * plan distances along the whole chain, so most expected numbers can be worked out by hand from
 * the x and y values.
 */
#include <gtest/gtest.h>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "model/section_profile.h"
#include "support/test_files.h"

namespace zelt {
namespace {

// Both ends lie at z = 0, so the vertical case in the table has to spell out its points in braces.
SectionSegment seg(double x0, double y0, double x1, double y1)
{
    return {{x0, y0, 0}, {x1, y1, 0}};
}

TEST(SectionChain, CasesTable)
{
    struct Case {
        const char* what;
        std::vector<SectionSegment> segments;
        std::size_t points;  // 0: refused
        const char* text;
    };
    // The weld is tested from both sides: an end off by 0.5 mm in x and y (0.7 mm in all) still
    // joins and the joint counts once, giving 3 points from 4 ends, while a 2 mm gap splits the
    // chain. In the branch case three ends meet at (1, 0); in the closed loop no end is left free
    // to start from; the zero-length segment measures 0.1 mm.
    const Case cases[] = {
        {"none", {}, 0, "select the section line(s) first"},
        {"one vertical segment", {{{5, 5, 0}, {5, 5, 9}}}, 2, ""},
        {"reversed segments within 1 mm weld", {seg(10, 0, 0, 0), {{10.0005, 0.0005, 0}, {10, 5, 0}}}, 3, ""},
        {"ends 2 mm apart", {seg(0, 0, 10, 0), seg(10.002, 0, 10, 5)}, 0, "the selected lines do not form one connected chain"},
        {"branch", {seg(0, 0, 1, 0), seg(1, 0, 2, 0), seg(1, 0, 1, 1)}, 0,
         "the section line must be a simple chain (no branches)"},
        {"closed loop", {seg(0, 0, 1, 0), seg(1, 0, 0, 1), seg(0, 1, 0, 0)}, 0,
         "the section line must be an open chain, not a closed loop"},
        {"zero length", {seg(0, 0, 1, 0), seg(1, 0, 1, 0.0001)}, 0, "a selected section line has zero length"},
        {"two apart runs", {seg(0, 0, 1, 0), seg(5, 0, 6, 0)}, 0, "the selected lines do not form one connected chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<glm::dvec3> chain;
        std::string error;
        // The point count decides the result too: with 0 the call must return false and leave the
        // chain empty.
        EXPECT_EQ(checkSectionChain(c.segments, chain, &error), c.points > 0);
        EXPECT_EQ(chain.size(), c.points);
        EXPECT_EQ(error, c.text);
    }
    // Both segments are stored against the direction of the result. The chain starts at (0, 0),
    // the free end of the first segment, and the shared corner (10, 0) appears once.
    std::vector<glm::dvec3> chain;
    ASSERT_TRUE(checkSectionChain({seg(10, 0, 0, 0), seg(10, 5, 10, 0)}, chain));
    EXPECT_EQ(chain, (std::vector<glm::dvec3>{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}));
}

// A sloping plane z = 100 + x / 10 over [-1, 21] x [-1, 11], as two triangles.
SectionSurface slope(const std::string& name, const std::string& layer)
{
    SectionSurface s;
    s.name = name;
    s.layer = layer;
    s.rgba = {200, 10, 10, 255};
    // Flat x, y, z triples, four corners in all: at x = -1 the plane gives 100 - 0.1 = 99.9, at x
    // = 21 it gives 100 + 2.1 = 102.1. The triangles index these corners and share the diagonal
    // from (-1, -1) to (21, 11).
    s.vertices = {-1, -1, 99.9, 21, -1, 102.1, 21, 11, 102.1, -1, 11, 99.9};
    s.triangles = {0, 1, 2, 0, 2, 3};
    return s;
}

TEST(SectionProfile, StationsRunAlongTheWholeChain)
{
    std::vector<SectionProfile> profiles;
    std::string error;
    // 10 m east then 5 m north: stations 0 to 15 in one run.
    ASSERT_TRUE(cutSectionProfile({slope("Surface 1", "0")}, {{0, 2, 0}, {10, 2, 0}, {10, 7, 0}}, profiles, &error)) << error;
    ASSERT_EQ(profiles.size(), 1u);
    ASSERT_EQ(profiles[0].runs.size(), 1u);
    const SectionRun& run = profiles[0].runs[0];
    EXPECT_NEAR(run.front().first, 0, 1e-9);
    EXPECT_NEAR(run.front().second, 100, 1e-9);
    // The second leg keeps x = 10, so the height stays at 101 while the station runs on from 10 to
    // 15.
    EXPECT_NEAR(run.back().first, 15, 1e-9);
    EXPECT_NEAR(run.back().second, 101, 1e-9);
    // The shared diagonal is crossed at x = 4.5 on the first leg and at y = 5 on the second,
    // stations 4.5 and 13. Both triangles end there, and the strict comparison demands that such a
    // point is kept once.
    for (std::size_t i = 1; i < run.size(); ++i) EXPECT_GT(run[i].first, run[i - 1].first);

    EXPECT_FALSE(cutSectionProfile({slope("s", "0")}, {{0, 0, 0}}, profiles, &error));
    EXPECT_EQ(error, "section line too short");
    EXPECT_FALSE(cutSectionProfile({}, {{0, 0, 0}, {1, 0, 0}}, profiles, &error));
    EXPECT_EQ(error, "select a 3D surface first");
}

TEST(SectionProfile, LeavingAndReenteringGivesTwoSortedRuns)
{
    // Two separate squares, the later one first in the list of triangles.
    SectionSurface s = slope("Surface 2", "ROAD");
    // The first square covers x = 12 to 20 at height 5, the second x = 0 to 8 at height 3. The
    // section starts at x = -2, so station = x + 2 and the runs must come out as 2 to 10 and 14 to
    // 22, whatever the order of the triangles.
    s.vertices = {12, -1, 5, 20, -1, 5, 20, 1, 5, 12, 1, 5, 0, -1, 3, 8, -1, 3, 8, 1, 3, 0, 1, 3};
    s.triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    std::vector<SectionProfile> profiles;
    ASSERT_TRUE(cutSectionProfile({s}, {{-2, 0, 0}, {22, 0, 0}}, profiles));
    ASSERT_EQ(profiles[0].runs.size(), 2u);
    EXPECT_NEAR(profiles[0].runs[0].front().first, 2, 1e-9);
    EXPECT_NEAR(profiles[0].runs[1].front().first, 14, 1e-9);
    EXPECT_NEAR(profiles[0].runs[1].back().first, 22, 1e-9);
}

TEST(SectionProfile, VertexOnTheLineCountsOnTheNegativeSide)
{
    // One triangle with a corner exactly on the section line: the line crosses the opposite edge and the edge
    // from the corner on the line to the corner on the positive side.
    SectionSurface s = slope("s", "0");
    // Station = x + 1 here. The corner (0, 0) lies at station 1; the opposite edge, from (4, -2)
    // at height 1 to (4, 2) at height 3, is crossed halfway, at station 5 and height 2. The edge
    // from the corner to (4, -2) has both ends on the negative side and adds no third crossing.
    s.vertices = {0, 0, 1, 4, -2, 1, 4, 2, 3};
    s.triangles = {0, 1, 2};
    std::vector<SectionProfile> profiles;
    ASSERT_TRUE(cutSectionProfile({s}, {{-1, 0, 0}, {5, 0, 0}}, profiles));
    ASSERT_EQ(profiles[0].runs.size(), 1u);
    EXPECT_NEAR(profiles[0].runs[0].front().first, 1, 1e-9);
    EXPECT_NEAR(profiles[0].runs[0].back().first, 5, 1e-9);
    EXPECT_NEAR(profiles[0].runs[0].back().second, 2, 1e-9);
}

TEST(SectionProfile, CsvQuotesNamesAndLayersAndRefusesEmptyProfiles)
{
    test::TempDir dir;
    const std::string path = (dir / "profile.csv").string();
    std::vector<SectionProfile> profiles;
    ASSERT_TRUE(cutSectionProfile({slope("Surface 1", "ROAD, EAST"), slope("Surface 2", "say \"x\"")},
                                  {{0, 2, 0}, {10, 2, 0}}, profiles));
    std::string error;
    ASSERT_TRUE(writeSectionProfileCsv(path, profiles, &error)) << error;
    const std::string text = test::readFile(path);
    // The header's line break is at position 39, so a search from 42 finds the end of the first
    // data row. The comma forces quotes round the layer, while the space in the name does not.
    EXPECT_EQ(text.substr(0, text.find('\n', 42) + 1),
              "surface,layer,run,station_m,elevation_m\nSurface 1,\"ROAD, EAST\",1,0.0000,100.0000\n");

    // The block is left out where Python's csv module is missing; the checks after it still run.
    if (test::havePythonModules("csv")) {
        std::string out;
        ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("read_csv.py").string(), path}, out)) << out;
        JsonValue rows;
        ASSERT_TRUE(JsonValue::parse(out, rows));
        for (std::uint64_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows.at(r).size(), 5u);
        // The last row belongs to the second surface, so it shows that the quotes inside the layer
        // name survive a real CSV parser, and that the run ends at station 10.
        EXPECT_EQ(rows.at(rows.size() - 1).at(std::uint64_t(1)).asString(), "say \"x\"");
        EXPECT_EQ(rows.at(rows.size() - 1).at(std::uint64_t(3)).asString(), "10.0000");
    }

    // A vertical section line: profiles without runs, which the CSV refuses without touching the old file.
    ASSERT_TRUE(cutSectionProfile({slope("Surface 1", "0")}, {{5, 5, 0}, {5, 5, 9}}, profiles));
    // The cut itself returns true and still gives a profile for the surface. A caller has to look
    // at the runs, not at the return value, to learn that nothing was crossed.
    EXPECT_TRUE(profiles[0].runs.empty());
    EXPECT_FALSE(writeSectionProfileCsv(path, profiles, &error));
    EXPECT_EQ(error, "the section does not cross any selected surface");
    EXPECT_EQ(test::readFile(path), text);
}

}  // namespace
}  // namespace zelt
