// The truth files' texts on a hand-made scene: escaping, empty lists, species names, flight layers per mission.
#include "synth/river/height_grid.h"
#include "synth/river/scene.h"
#include "synth/river/truth_files.h"

#include <gtest/gtest.h>

#include <array>

namespace zelt::synth::river {
namespace {

// Builds a small scene by hand and compares the JSON, CSV and DXF texts made from it with exact
// fragments. The JSON is made twice, first from empty lists and then after roads, a building,
// plants and lines are added, so the order of these steps matters. Most checks look for a fragment
// anywhere in the text, while the CSV is compared whole.
TEST(RiverTruthFiles, TextsOfAHandMadeScene)
{
    Scene s;
    s.params = clampParams(Params{});
    // Set before planStrips, so that the plan holds the strips of missions 2 and 3 whose layers
    // are counted at the end.
    s.params.missions = 3;
    s.siteLength = 1500;
    s.siteWidth = 800;
    HeightGrid flat;
    flat.init(1500, 800, 10);
    std::vector<Strip> strips;
    planStrips(s.params, 1500, 800, strips);

    // Empty lists still make valid JSON; no points give an empty class table.
    const std::array<std::uint64_t, 32> noClasses{};
    const std::string empty = truthJsonText(s, strips, 0, noClasses, {});
    EXPECT_NE(empty.find("\"water\": [\r\n  ],"), std::string::npos);
    EXPECT_NE(empty.find("\"roads\": [\r\n  ],"), std::string::npos);
    EXPECT_NE(empty.find("\"buildings\": [\r\n  ]\r\n}\r\n"), std::string::npos);
    EXPECT_NE(empty.find("\"pointsByTrueClass\": {},"), std::string::npos);
    EXPECT_NE(empty.find("\"riverLevelChangePerMission\": [0.000, 0.000, 0.000]"), std::string::npos);

    s.roads.push_back({"Mill \"Old\" Road \\ 2", "paved", 7.2, false, {{1, 2, 300}, {3, 4, 301}}});
    Building b;
    b.id = 1;
    b.kind = "house";
    b.ground = 315;
    Wing w;
    w.roof = RoofKind(7);
    b.wings.push_back(w);
    b.outline = {{{0, 0}, {1, 0}, {1, 1}}};
    s.buildings.push_back(b);
    // Species 12 and class 5 must come out as dead_tree,5 in the CSV; the next plant's 6 and 3 as
    // bush,3.
    s.plants.push_back(Plant{10, 20, 315, 12.5f, 3, 12, 5});
    s.plants.push_back(Plant{11, 21, 315, 1.5f, 1, 6, 3});
    s.truthLines.push_back({"WATER_TRUTH", {{0, 0, 312}}, false});
    s.truthLines.push_back({"WATER_TRUTH", {{0, 0, 312}, {5, 0, 312}, {5, 5, 312}}, true});
    std::array<std::uint64_t, 32> classes{};
    classes[2] = 7;
    classes[9] = 3;
    const std::string json = truthJsonText(s, strips, 10, classes, {10, 0, 0, 0, 0});
    EXPECT_NE(json.find("{\"name\": \"Mill \\\"Old\\\" Road \\\\ 2\", \"kind\": \"paved\", \"width\": 7.20"),
              std::string::npos);
    // Scene coordinates are local: 461000 is added to x and 7702000 to y, while z stays as it is.
    EXPECT_NE(json.find("\"centre\": [[461001.00, 7702002.00, 300.00], [461003.00, 7702004.00, 301.00]]"),
              std::string::npos);
    EXPECT_NE(json.find("\"roof\": \"shed\""), std::string::npos) << "kinds above 3 print as shed";
    EXPECT_NE(json.find("\"outline\": [[[461000.00, 7702000.00], [461001.00, 7702000.00], [461001.00, 7702001.00]]]"),
              std::string::npos);
    // Classes without points are left out, so only 2 and 9 of the 32 entries appear.
    EXPECT_NE(json.find("\"pointsByTrueClass\": {\"2\": 7, \"9\": 3},"), std::string::npos);
    EXPECT_NE(json.find("\"pointsByReturn\": [10, 0, 0],"), std::string::npos);

    const std::string csv = treesCsvText(s);
    EXPECT_EQ(csv, "x,y,ground_z,height,crown_radius,species,class\r\n"
                   "461010.00,7702020.00,315.00,12.50,3.00,dead_tree,5\r\n"
                   "461011.00,7702021.00,315.00,1.50,1.00,bush,3\r\n");

    const std::string dxf = truthDxfText(s, strips, flat);
    EXPECT_EQ(dxf.rfind("0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n0\r\nENDSEC\r\n", 0), 0u);
    EXPECT_EQ(dxf.substr(dxf.size() - 19), "0\r\nENDSEC\r\n0\r\nEOF\r\n");
    // The polyline flag 9 is 8 for a 3D polyline plus 1 for closed.
    EXPECT_NE(dxf.find("0\r\nPOLYLINE\r\n8\r\nWATER_TRUTH\r\n66\r\n1\r\n70\r\n9\r\n"), std::string::npos)
        << "the closed line";
    std::size_t water = 0, m2 = 0, m3 = 0;
    // The search text is 13 characters long, so the layer name starts at at + 13 and runs to the
    // next carriage return. Stepping at by one keeps the search from finding the same polyline
    // again.
    for (std::size_t at = 0; (at = dxf.find("POLYLINE\r\n8\r\n", at)) != std::string::npos; ++at) {
        const std::string layer = dxf.substr(at + 13, dxf.find('\r', at + 13) - at - 13);
        water += layer == "WATER_TRUTH";
        m2 += layer == "FLIGHT_LINES_M2";
        m3 += layer == "FLIGHT_LINES_M3";
    }
    EXPECT_EQ(water, 1u) << "a line of one point is not written";
    EXPECT_GT(m2, 0u);
    EXPECT_GT(m3, 0u);
    // The first mission's layer has no suffix, and 32 marks a vertex of a 3D polyline.
    EXPECT_NE(dxf.find("VERTEX\r\n8\r\nFLIGHT_LINES\r\n70\r\n32\r\n10\r\n461012.000\r\n"), std::string::npos);
    EXPECT_EQ(jsonQuoted("a\"b\\c\n"), "\"a\\\"b\\\\c\n\"");
}

}  // namespace
}  // namespace zelt::synth::river
