// The live contours made lasting: the DXF (audited by ezdxf: R12, 3D polylines at level + datum shift, the
// three layers and their colours, labels turned into (-90, 90]) and the bake into drawing lines.
#include <gtest/gtest.h>
#include "scene/undo_stack.h"

#include "core/json_value.h"
#include "exchange_tools.h"
#include "model/surface_contour_export.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// The level is passed apart from the points, so a test has to give the points the same z itself.
SurfaceContourPolyline line(double level, bool major, std::vector<glm::dvec3> points)
{
    return {std::move(points), level, major};
}

TEST(SurfaceContourExport, LabelsAreTurnedSoTheyNeverReadUpsideDown)
{
    EXPECT_NEAR(contourLabelRotation({1, 0, 0}), 0, 1e-12);
    // 0.17632698 is the tangent of 10 degrees, so the line points to 170 and is turned by 180 to
    // -10.
    EXPECT_NEAR(contourLabelRotation({-1, 0.17632698, 0}), -10, 1e-6);  // 170 degrees
    // Straight down is -90, the end that the range leaves out, so it becomes 90, the same as
    // straight up.
    EXPECT_NEAR(contourLabelRotation({0, -1, 0}), 90, 1e-12);
    EXPECT_NEAR(contourLabelRotation({-1, 0, 0}), 0, 1e-12);
    EXPECT_NEAR(contourLabelRotation({0, 1, 0}), 90, 1e-12);
}

TEST(SurfaceContourExport, TheDxfHasOne3dPolylinePerLineOnTheLayersOfEachSurface)
{
    VrShared shared;
    shared.layers.resize(2);
    std::snprintf(shared.layers[0].name, sizeof shared.layers[0].name, "TOPO");
    shared.surfaces.resize(3);
    // The second layer is left without a name, and its contours go to layers that begin with "0".
    shared.surfaces[0].layer = 1;  // the unnamed layer
    shared.surfaces[0].contourDatumShift = 100;
    shared.surfaces[2].layer = 0;
    shared.surfaces[2].contours.labels = false;
    // The cache is indexed by surface, so it has an entry for surface 1 too, which stays empty.
    ContourCacheLines cache(3);
    // The line at level 3 has a single point and cannot form a polyline, so two lines remain from
    // this surface. With the one from surface 2 that makes the 3 expected below; selected index 8
    // does not exist and adds nothing.
    cache[0] = {line(5, true, {{10, 0, 5}, {0, 0, 5}}), line(4, false, {{0, 1, 4}, {1, 1, 4}, {2, 2, 4}}),
                line(3, false, {{0, 0, 3}})};
    cache[2] = {line(10, true, {{0, 0, 10}, {0, -1, 10}})};
    DxfExportData data;
    std::string error;
    ASSERT_EQ(surfaceContoursToDxfData(shared, {0, 8, 2}, cache, true, 0.5, data, error), 3u) << error;
    EXPECT_EQ(data.polylines[0].layer, "0_CONTOUR_MAJOR");
    // Level 5 plus the surface's datum shift of 100. The shift must reach the points as well as
    // the elevation.
    EXPECT_DOUBLE_EQ(data.polylines[0].elevation, 105);
    EXPECT_DOUBLE_EQ(data.polylines[0].points[0].z, 105);
    EXPECT_EQ(data.polylines[1].layer, "0_CONTOUR");
    EXPECT_EQ(data.polylines[2].layer, "TOPO_CONTOUR_MAJOR");
    // Both texts stand on the 10 m line of surface 0, the one major line whose surface still has
    // its labels on.
    ASSERT_EQ(data.texts.size(), 2u) << "minors and a surface with its labels off get none";
    EXPECT_EQ(data.texts[0].text, "105.00");
    EXPECT_EQ(data.texts[0].layer, "0_CONTOUR_TEXT");
    EXPECT_NEAR(data.texts[0].rotationDeg, 0, 1e-12) << "right to left: 180 turned to 0";

    EXPECT_EQ(surfaceContoursToDxfData(shared, {}, cache, true, 0.5, data, error), 0u);
    EXPECT_EQ(error, "select a 3D surface first");
    // Surface 1 exists but has no cached lines, and this gets a different message from an empty
    // selection.
    EXPECT_EQ(surfaceContoursToDxfData(shared, {1}, cache, true, 0.5, data, error), 0u);
    EXPECT_EQ(error, "no contours to export (switch 'Show contours' on first)");

    ZELT_REQUIRE_PYTHON("ezdxf");
    test::TempDir dir;
    const std::string path = (dir / "contours.dxf").string();
    // The same scene goes through the file this time, so the checks below cover the DXF writer as
    // well as the collected data.
    ASSERT_EQ(surfaceContoursToDxf(shared, {0, 2}, cache, path, true, 0.5, error), 3u) << error;
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("check_contours_dxf.py").string(), path}, out)) << out;
    JsonValue doc;
    // Parsing starts at the first brace, so text that the tool prints before its JSON does no
    // harm.
    ASSERT_TRUE(JsonValue::parse(out.substr(out.find('{')), doc)) << out;
    EXPECT_EQ(doc.get("version").asString(), "AC1009") << "R12";
    // The fallback is -1 because a report without an error count must not pass as one with 0
    // errors.
    EXPECT_EQ(doc.get("errors").number(-1), 0) << out;
    const JsonValue& layers = doc.get("layers");
    EXPECT_EQ(layers.get("0_CONTOUR_MAJOR").get("polylines3d").number(0), 1) << out;
    EXPECT_EQ(layers.get("0_CONTOUR_MAJOR").get("z").at(0).number(0), 105) << out;
    EXPECT_EQ(layers.get("0_CONTOUR").get("polylines3d").number(0), 1) << out;
    EXPECT_EQ(layers.get("TOPO_CONTOUR_MAJOR").get("polylines3d").number(0), 1) << out;
    EXPECT_EQ(layers.get("0_CONTOUR_TEXT").get("texts").size(), 2u) << out;
    const JsonValue& colours = doc.get("colours");
    EXPECT_EQ(colours.get("0_CONTOUR").number(0), 8) << out;
    EXPECT_EQ(colours.get("0_CONTOUR_MAJOR").number(0), 30) << out;
    EXPECT_EQ(colours.get("0_CONTOUR_TEXT").number(0), 7) << out;
}

TEST(SurfaceContourExport, TenLinesOfElevenPointsBakeIntoAHundredLinesInOneUndoStep)
{
    VrShared shared;
    shared.layers.resize(1);
    std::snprintf(shared.layers[0].name, sizeof shared.layers[0].name, "CTR");
    shared.surfaces.resize(1);
    shared.surfaces[0].contours.show = true;
    UndoHistory history;
    ContourCacheLines cache(1);
    // Ten lines of 11 points give 10 x 10 = 100 segments and 110 points, on rows 1 m apart so that
    // no two lines share a point.
    for (int k = 0; k < 10; ++k) {
        std::vector<glm::dvec3> points;
        for (int i = 0; i < 11; ++i) points.push_back({double(i), double(k), double(k)});
        cache[0].push_back(line(k, false, points));
    }
    // A closed ring whose last point comes back within half a millimetre of its first.
    cache[0].push_back(line(20, false, {{0, 50, 20}, {1, 50, 20}, {1, 51, 20}, {0.0004, 50, 20}}));
    // Starts at a value the call cannot return as a count, which proves that the call sets it.
    int lines = -1;
    std::string error;
    // The ring adds three segments: 100 + 3 = 103. Its last point is 0.4 mm from its first and is
    // merged with it, so it adds three points, not four. Selected surface 3 does not exist and is
    // passed over.
    ASSERT_EQ(bakeSurfaceContours(shared, history, {0, 3}, cache, &lines, error), 103u) << error;
    EXPECT_EQ(lines, 11);
    // Baking also switches off the live contours of the surface, since the same lines now exist in
    // the drawing.
    EXPECT_FALSE(shared.surfaces[0].contours.show);
    EXPECT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(shared.drawing.entities.size(), 103u);
    EXPECT_EQ(shared.drawing.points.size(), 110u + 3u) << "neighbouring lines share their points, the ring closes";
    EXPECT_STREQ(shared.drawing.entities[0].li, "CTR");
    ASSERT_TRUE(history.undo([&](const UndoStep& step, bool undo) { applyUndoStep(shared, history, step, undo); }));
    EXPECT_TRUE(shared.drawing.entities.empty());

    // A cache with one empty list stands for a surface without contours. The line count must be
    // reset to 0 and not keep the 11 of the earlier call.
    EXPECT_EQ(bakeSurfaceContours(shared, history, {0}, ContourCacheLines(1), &lines, error), 0u);
    EXPECT_EQ(error, "no contours to bake (switch 'Show contours' on first)");
    EXPECT_EQ(lines, 0);
}

}  // namespace
}  // namespace zelt
