// Colour modes and point filters of open clouds: colours by normal and by height with the stored colours
// kept aside exactly, the horizontal filter, normals with the filtered points put back, and a landing cloud
// whose project line asks for them.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/panels/docked/view3d_panel.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/colour_modes.h"
#include "cloud/point_filters.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// A floor (normal up), a wall (normal +X) and a point without a normal; colours 10, 20, 30 + i.
std::shared_ptr<LoadedOctree> floorAndWall()
{
    auto c = std::make_shared<LoadedOctree>();
    // Point heights are relative to this minimum, so z from 0 to 5 stands for 100 to 105 m.
    c->cloudMin[2] = 100;
    // Red is 10 + i, so each point can be told by its stored colour.
    for (int i = 0; i < 6; ++i) c->points.push_back(OctPoint{float(i), 0, float(i), std::uint8_t(10 + i), 20, 30, 0});
    // In order: up, down, +X, +Y, tilted 45 degrees between +X and up, and none. The fourth value
    // says whether the normal is valid, and 127 is full length.
    c->normals = {{0, 0, 127, 1}, {0, 0, -127, 1}, {127, 0, 0, 1}, {0, 127, 0, 1}, {90, 0, 90, 1}, {0, 0, 0, 0}};
    c->boundsMax[0] = c->boundsMax[2] = 5;
    c->filePoints = 6;
    return c;
}

// Adds indexed access to the fixture's cloud list; the index must be that of a cloud already
// added.
struct AppColours : test::AppFixture {
    LoadedOctree& cloud(int i) { return *list->clouds[std::size_t(i)].octree; }
};

// Hue is counted from +Y towards +X. At 90 degrees it lies midway between yellow (60) and green
// (120), which gives half red, 128, and full green. A zero vector has no direction and gives grey.
TEST(NormalColour, HueFollowsTheFacingAndSaturationTheSteepness)
{
    const NormalColourSettings s;
    struct Case {
        double x, y, z;
        std::array<std::uint8_t, 3> rgb;
    } cases[] = {
        {0, 1, 0, {255, 0, 0}},      // facing +Y: hue 0, a wall: full saturation
        {1, 0, 0, {128, 255, 0}},    // facing +X: hue 90
        {0, 0, 1, {255, 255, 255}},  // a floor is white
        {0, 0, 0, {128, 128, 128}},
    };
    for (const Case& c : cases) EXPECT_EQ(normalColour(c.x, c.y, c.z, s), c.rgb) << c.x << " " << c.y << " " << c.z;
    NormalColourSettings walls = s;
    walls.flatSurfacesWhite = false;
    // With the setting off the roles are swapped: the wall that was fully red above is now the
    // white one.
    EXPECT_EQ(normalColour(0, 1, 0, walls), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST_F(AppColours, ColourModesKeepTheStoredColoursAsideAndGiveThemBackByteForByte)
{
    list->addLoadedCloud(floorAndWall(), "/d/a.las");
    // A copy of the points, taken before the first colouring, to compare with at the end.
    const std::vector<OctPoint> stored = cloud(0).points;
    ASSERT_TRUE(list->colourCloudByNormal(0));
    EXPECT_TRUE(list->cloudColouredByNormal(0));
    EXPECT_EQ(app->shared.statusText(), "a.las coloured by normal");
    EXPECT_EQ(cloud(0).points[0].r, 255) << "a floor is white";
    EXPECT_EQ(cloud(0).points[3].r, 255);
    EXPECT_EQ(cloud(0).points[3].g, 0) << "a wall facing +Y is red";
    EXPECT_EQ(cloud(0).points[5].r, 128) << "no normal: grey";

    // Switching to height keeps the file's colours in the backup, not the normal colours.
    cloud(0).points[2].z = std::nanf("");
    // Point 2 has just been given a NaN height, the mark of a hidden point, so the switch of modes
    // has to cope with a point that has no height.
    ASSERT_TRUE(list->colourCloudByHeight(0));
    EXPECT_TRUE(list->cloudColouredByHeight(0));
    EXPECT_EQ(list->heightStart, 100.0) << "an unset range takes the cloud's own span";
    EXPECT_EQ(list->heightEnd, 105.0);
    EXPECT_EQ(list->pointsNote, "a.las coloured by height, 100.000 to 105.000 m");
    // The ramp is 256 colours of three bytes each: entry 0 starts at index 0 and the top entry at
    // 765.
    const auto jet = list->heightColourRamp();
    // Point 0 lies at the start of the range and takes the first entry; point 5 lies at its end
    // and takes the last, whose blue is at 767.
    EXPECT_EQ(cloud(0).points[0].r, jet[0]);
    EXPECT_EQ(cloud(0).points[5].b, jet[3 * 255 + 2]);
    const std::vector<OctPoint> once = cloud(0).points;
    // A second run must work from heights and stored colours, not from what the first one painted.
    ASSERT_TRUE(list->colourCloudByHeight(0));
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_EQ(cloud(0).points[i].r, once[i].r) << "twice gives the same";
    // Its stored red is 10 + 2. The normal colours had painted it before, so the switch must have
    // put the stored colour back first.
    EXPECT_EQ(cloud(0).points[2].r, 12) << "a hidden point keeps its stored colour";

    list->restoreCloudColours(0);
    EXPECT_FALSE(list->cloudColouredByHeight(0));
    // Colours are compared channel by channel, not the points as bytes, because the height of
    // point 2 was made NaN above and restoring colours does not bring it back.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(cloud(0).points[i].r, stored[i].r);
        EXPECT_EQ(cloud(0).points[i].g, stored[i].g);
        EXPECT_EQ(cloud(0).points[i].b, stored[i].b);
    }
    cloud(0).normals.clear();
    EXPECT_FALSE(list->colourCloudByNormal(0)) << "no normals: refused, unchanged";
    EXPECT_EQ(cloud(0).points[0].r, stored[0].r);
}

TEST_F(AppColours, AHeightScaleBeyondTheUserScalesTakesTheFirstAndNoneGivesBlackToWhite)
{
    // Index 9 lies past the end of both preset lists used here, the empty one and the one with a
    // single entry.
    list->heightScale = 9;
    app->shared.gradientPresets.clear();
    auto table = list->heightColourRamp();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[765], 255);
    // Each stop is a position followed by red, green and blue from 0 to 1. Both stops are red, so
    // the ramp is red from end to end.
    app->shared.gradientPresets = {{"red", {{0, 1, 0, 0}, {1, 1, 0, 0}}}};
    table = list->heightColourRamp();
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[766], 0);
}

TEST_F(AppColours, TheHorizontalFilterHidesLevelPointsAndPutsEveryBitBack)
{
    list->addLoadedCloud(floorAndWall(), "/d/a.las");
    const std::vector<OctPoint> stored = cloud(0).points;
    struct Case {
        float angle;
        int hidden;
    } cases[] = {{20, 2}, {0, 2}, {50, 3}, {90, 3}};
    // Points 0 and 1 are level whichever way they face, so even an angle of 0 hides both. Point 4
    // is tilted 45 degrees and joins them at 50. At 90 the walls still stay, and so does point 5,
    // which has no normal.
    for (const Case& c : cases) {
        cloud(0).hideFlat = true;
        cloud(0).flatAngle = c.angle;
        // The result is the number hidden now, not newly hidden: the second case gives 2 again for
        // points that the first had already turned to NaN. Each refresh therefore has to put the
        // points back before it filters.
        EXPECT_EQ(list->refreshPointFilters(0), c.hidden) << c.angle;
        EXPECT_TRUE(std::isnan(cloud(0).points[0].x));
        EXPECT_FALSE(std::isnan(cloud(0).points[2].x)) << "a wall stays";
    }
    cloud(0).hideFlat = false;
    EXPECT_EQ(list->refreshPointFilters(0), 0);
    // A byte comparison, so positions and colours must return exactly, not just nearly.
    EXPECT_EQ(std::memcmp(cloud(0).points.data(), stored.data(), stored.size() * sizeof(OctPoint)), 0);
}

TEST_F(AppColours, TheConfidenceFilterHidesPointsBelowItsThresholdAfterTheFlatOnes)
{
    list->addLoadedCloud(floorAndWall(), "/d/a.las");
    const std::vector<OctPoint> stored = cloud(0).points;
    // Global confidence bytes (0..250) of the six points.
    cloud(0).analysis[kGlobalConfidenceLayer] = {0, 100, 124, 125, 250, 1};
    // The cutoff is the threshold times 250, as a whole number, and bytes below it are hidden: 0.5
    // gives 125, and 0.004 gives 1, which catches only byte 0. For 0.000001 the product is
    // 0.00025, which must become 0; left as a fraction it would hide byte 0.
    struct Case {
        float threshold;
        std::vector<int> hidden;
    } cases[] = {
        {0.5f, {0, 1, 2, 5}},      // below 125
        {0.004f, {0}},             // exactly the unmeasured points (byte 0)
        {1.0f, {0, 1, 2, 3, 5}},   // everything below 250
        {0.000001f, {}},           // a cutoff at or below 0 hides nothing
        {0, {}},                   // off
    };
    for (const Case& c : cases) {
        cloud(0).confidenceThreshold = c.threshold;
        // The cases go from four hidden points to one to five, so leftovers of an earlier
        // threshold would show in the list.
        list->refreshPointFilters(0);
        std::vector<int> hidden;
        for (int i = 0; i < 6; ++i)
            if (std::isnan(cloud(0).points[std::size_t(i)].x)) hidden.push_back(i);
        EXPECT_EQ(hidden, c.hidden) << c.threshold;
        EXPECT_EQ(cloud(0).confidenceHidden.size(), c.hidden.size());
    }
    // The last case switched the filter off, so the points must again equal the stored ones byte
    // for byte.
    EXPECT_EQ(std::memcmp(cloud(0).points.data(), stored.data(), stored.size() * sizeof(OctPoint)), 0);

    // A floor point of low confidence is the horizontal filter's: the confidence pass passes over NaN points.
    cloud(0).hideFlat = true;
    cloud(0).confidenceThreshold = 0.5f;
    // The result counts the flat points only: 2, although four points are hidden in total.
    EXPECT_EQ(list->refreshPointFilters(0), 2);
    EXPECT_EQ(cloud(0).flatHidden.size(), 2u);
    ASSERT_EQ(cloud(0).confidenceHidden.size(), 2u);
    // Points 0 and 1 also lie below the cutoff but are already NaN. Recording them here as well
    // would store NaN as their position to put back.
    EXPECT_EQ(cloud(0).confidenceHidden[0].index, 2u);
    EXPECT_EQ(cloud(0).confidenceHidden[1].index, 5u);
    // A computation that needs every point gets them back and leaves both filters as they were.
    auto held = list->collectHiddenPointClouds(list->clouds[0].octree);
    EXPECT_FALSE(std::isnan(cloud(0).points[5].x));
    // Hides the points again with the list that collectHiddenPointClouds returned, so the two
    // calls belong together.
    list->rehideFilteredPoints(held);
    EXPECT_TRUE(std::isnan(cloud(0).points[5].x));
    EXPECT_EQ(cloud(0).confidenceHidden.size(), 2u);
    cloud(0).analysis[kGlobalConfidenceLayer].pop_back();  // a layer of the wrong length counts as absent
    // The layer now has 5 bytes for 6 points. The refresh still puts back the points hidden
    // earlier but hides none by confidence.
    list->refreshPointFilters(0);
    EXPECT_TRUE(cloud(0).confidenceHidden.empty());
    EXPECT_FALSE(std::isnan(cloud(0).points[5].x));
}

TEST_F(AppColours, APointDeletedWhileTheFilteredPointsAreBackStaysDeletedAfterTheRefresh)
{
    list->addLoadedCloud(floorAndWall(), "/d/a.las");
    cloud(0).hideFlat = true;
    ASSERT_EQ(list->refreshPointFilters(0), 2);
    // A save puts the floor back; meanwhile the user deletes floor point 0 (NaN, as a delete leaves it).
    auto held = list->collectHiddenPointClouds(list->clouds[0].octree);
    // One entry per cloud, not per point: two points were put back.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(cloud(0).points[0].x, 0.0f);
    cloud(0).points[0].x = cloud(0).points[0].y = cloud(0).points[0].z = std::nanf("");
    // Point 0 is NaN by now for another reason. It must not enter the hidden list again, or
    // switching the filter off would bring it back.
    list->rehideFilteredPoints(held);
    EXPECT_TRUE(held.empty());
    cloud(0).hideFlat = false;
    // With the filter off, the refresh restores just what the hidden list holds, which is point 1.
    list->refreshPointFilters(0);
    EXPECT_TRUE(std::isnan(cloud(0).points[0].x)) << "the deleted point does not come back as filter-hidden";
    EXPECT_EQ(cloud(0).points[1].x, 1.0f) << "the other floor point does";
}

TEST_F(AppColours, NormalsAreEstimatedWithTheFilteredPointsBackAndFaceUpOrTheScanner)
{
    // A level grid of points at z = 0, with a few hidden by the filter beforehand.
    auto c = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) c->points.push_back(OctPoint{0.1f * float(i), 0.1f * float(j), 0, 0, 0, 0, 0});
    // With every normal pointing up the filter hides the whole grid, so the estimate has no points
    // to work on unless it puts them back first.
    c->normals.assign(c->points.size(), OctNormal{0, 0, 127, 1});
    c->hideFlat = true;
    c->filePoints = c->points.size();
    list->addLoadedCloud(c, "/d/grid.las");
    ASSERT_GT(list->refreshPointFilters(0), 0);
    ASSERT_TRUE(list->estimateCloudNormals(0));
    ASSERT_EQ(c->normals.size(), 400u);
    for (const OctNormal& n : c->normals) {
        ASSERT_EQ(n.valid, 1) << "every point, the hidden ones too, has a normal";
        EXPECT_EQ(n.nz, 127) << "no viewpoint: they point up";
    }
    // The new normals are level too, so the filter takes the same 400 points after the estimate.
    EXPECT_EQ(c->flatHidden.size(), 400u) << "the filter hid them again";

    CloudSlot& slot = list->clouds[0];
    // With the pivot at the scanner, the pivot serves as the viewpoint that normals turn towards.
    // From 5 m below the plane that means down.
    slot.pivotAtScanner = true;
    slot.pivot[0] = slot.pivot[1] = 1;
    slot.pivot[2] = -5;  // a scanner below the plane
    c->hideFlat = false;
    list->refreshPointFilters(0);
    ASSERT_TRUE(list->estimateCloudNormals(0));
    EXPECT_EQ(c->normals[0].nz, -127) << "they face the scanner";
}

TEST_F(AppColours, NormalsAreEstimatedWithinTheSearchRadiusOfView3d)
{
    // A plane tilted 45 degrees about y: 0.1 apart along y, 0.141 along its slope.
    auto c = std::make_shared<LoadedOctree>();
    // x and z rise together, so a step in i is 0.1 times the root of 2, or 0.141 m, while a step
    // in j is 0.1 m.
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) c->points.push_back(OctPoint{0.1f * float(i), 0.1f * float(j), 0.1f * float(i), 0, 0, 0, 0});
    c->filePoints = c->points.size();
    list->addLoadedCloud(c, "/d/slope.las");
    // Row 15, column 15: far enough from the edges to have neighbours on both sides in each
    // direction.
    const std::size_t middle = 15 * 30 + 15;
    struct Case {
        float radius;
        bool tilted;  // with fewer than 5 neighbours in reach a point's normal is straight up
        const char* why;
    } cases[] = {
        {0.05f, false, "a radius under the spacing reaches no neighbour (16 nearest would give the slope)"},
        {0.12f, false, "only the two neighbours along y are in reach"},
        {0.0f, true, "0: three times the spacing (0.05 m without octree nodes): 0.15 m reaches four neighbours"},
        {0.5f, true, "a wide radius finds the slope"},
    };
    for (const Case& k : cases) {
        app->view3d.normalSearchRadius = k.radius;
        // Same cloud in each round, only the radius changes. The 0.15 m of the third case takes in
        // two neighbours along y and two along the slope, five points with the point itself; the
        // diagonal ones at 0.173 m stay out.
        ASSERT_TRUE(list->estimateCloudNormals(0));
        const OctNormal& n = c->normals[middle];
        ASSERT_EQ(n.valid, 1) << k.why;
        if (k.tilted) {
            // The slope's unit normal has 0.707 in x and z, and 0.707 times 127 is about 90. The
            // sign of x is left open; z must be positive.
            EXPECT_NEAR(std::abs(int(n.nx)), 90, 1) << k.why;
            EXPECT_NEAR(int(n.nz), 90, 1) << k.why << ": no viewpoint, so it points up";
        } else {
            EXPECT_EQ(n.nx, 0) << k.why;
            EXPECT_EQ(n.nz, 127) << k.why;
        }
    }
    // The spacing of the loaded nodes sets the radius of 0, never below 0.01 m.
    c->loadedNodes.resize(3);
    // Three times 0.001 is 0.003 m, which is raised to the lower limit of 0.01.
    for (LoadedNode& node : c->loadedNodes) node.spacing = 0.001f;
    EXPECT_DOUBLE_EQ(normalSearchRadius(*c, 0), 0.01);
    // Three times 0.04 is 0.12 m. The spacing is a float, hence the tolerance.
    for (LoadedNode& node : c->loadedNodes) node.spacing = 0.04f;
    EXPECT_NEAR(normalSearchRadius(*c, 0), 0.12, 1e-6);
    // A radius other than 0 is used as given, whatever the spacing of the nodes.
    EXPECT_DOUBLE_EQ(normalSearchRadius(*c, 0.3), 0.3);
    app->view3d.normalSearchRadius = 0;
    ASSERT_TRUE(list->estimateCloudNormals(0));
    // The same radius of 0 found the slope before the nodes were there, with 0.15 m; at 0.12 m the
    // neighbours at 0.141 m are out of reach.
    EXPECT_EQ(c->normals[middle].nz, 127) << "0.12 m from the nodes' spacing reaches only the neighbours along y";
}

TEST_F(AppColours, ACloudLandingWithItsProjectLineIsPlacedFilteredAndColouredAsTheLineSays)
{
    // This slot never enters the list; it only supplies the path and position from which the
    // project line is written.
    CloudSlot placed;
    placed.sourcePath = "/d/a.las";
    placed.position[2] = 7;
    StateLineInputs in;
    in.hideHorizontal = true;
    in.flatterThanDeg = 30;
    in.colourByHeight = true;
    // The line waits under the cloud's source path, so it must be in place before the cloud with
    // that path is added. Landing uses it up.
    list->pendingStateLines["/d/a.las"] = cloudStateLine(placed, in);
    list->addLoadedCloud(floorAndWall(), "/d/a.las");
    EXPECT_TRUE(list->pendingStateLines.empty());
    // Point 3 had z = 3 and the line moves the cloud up by 7.
    EXPECT_FLOAT_EQ(cloud(0).points[3].z, 10.0f) << "the line's Transform is baked at landing";
    EXPECT_EQ(cloud(0).flatAngle, 30.0f);
    // The limit of 30 degrees hides the two level points and leaves the one tilted 45 degrees.
    EXPECT_EQ(cloud(0).flatHidden.size(), 2u);
    EXPECT_TRUE(list->cloudColouredByHeight(0));
    EXPECT_TRUE(list->stateLineTables.pendingPointFilters.empty());
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(AppColours, ACloudLandsOnItsLayerByNameAndALongNameIsNotAddedTwice)
{
    // Longer than the 31 bytes a layer name keeps, so the second cloud can find the layer only if
    // its name is cut the same way before comparing.
    const std::string longName = "Survey 2026 north block, scans of the second day";
    // Starts from no layers, so the indices below count from 0.
    app->shared.layers.clear();
    list->pendingLayers["/d/a.las"] = longName;
    list->pendingLayers["/d/b.las"] = longName;
    list->pendingLayers["/d/m.las"] = "MERGED_POINT_CLOUD";
    list->addLoadedCloud(floorAndWall(), "/d/a.las");
    list->addLoadedCloud(floorAndWall(), "/d/b.las");
    list->addLoadedCloud(floorAndWall(), "/d/m.las");
    // Three clouds but two layers, as the first two share a name.
    ASSERT_EQ(app->shared.layers.size(), 2u);
    EXPECT_EQ(list->clouds[0].layer, 0);
    EXPECT_EQ(list->clouds[1].layer, 0) << "the second cloud found the layer the first one made";
    EXPECT_EQ(std::string(app->shared.layers[0].name), longName.substr(0, 31));
    EXPECT_EQ(app->shared.layers[0].r, 255);
    EXPECT_EQ(list->clouds[2].layer, 1);
    EXPECT_EQ(app->shared.layers[1].b, 255);
    EXPECT_TRUE(list->pendingLayers.empty());
    // A cut never splits a character: "é" straddling byte 31 is left out whole.
    EXPECT_EQ(list->findOrAddLayer(std::string(30, 'x') + "\xc3\xa9" + "tail"), 2);
    // The two-byte character fills bytes 31 and 32. A plain cut at 31 would keep its first half,
    // so the name ends after the 30 letters.
    EXPECT_EQ(std::string(app->shared.layers[2].name), std::string(30, 'x'));
}

}  // namespace
}  // namespace zelt
