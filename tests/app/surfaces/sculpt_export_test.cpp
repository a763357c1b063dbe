// The Surfaces panel's Sculpt and Export cards without a window: the pinned outline, the smoothing, the custom
// height and the snap distance reach every selected surface; clearing break lines re-meshes with one undo
// step; the LAS export of the surface points reads back with its count, its coordinates under the global
// shift, interpolated vertices magenta and vertices that are not numbers left out; the CAD button's label.
#include <cmath>
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/surfaces/part.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <limits>

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/document/document.h"
#include "cloud/las_writer_readback.h"

namespace zelt {
namespace {

using SurfacesCards = test::AppFixture;

// An n x n grid of 1 m cells at height z, shifted by (dx, 0).
Surface3d grid(int n, double z, double dx = 0.0)
{
    // Vertices are stored row by row, so column i of row j has index j * n + i. Height also rises
    // 0.1 per column: vertex 4 of grid(3, 5.0, 10.0) is column 1, row 1, at (11, 1, 5.1).
    Surface3d s;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) s.vertices.push_back({dx + i, double(j), z + 0.1 * i});
    const std::uint32_t w = std::uint32_t(n);
    // Writing the test as j + 1 < w keeps the unsigned arithmetic from wrapping at n = 0; a single
    // row or column gives no triangles.
    for (std::uint32_t j = 0; j + 1 < w; ++j)
        for (std::uint32_t i = 0; i + 1 < w; ++i) {
            const std::uint32_t a = j * w + i;
            // The two triangles share the diagonal from a to a + w + 1, and both run
            // counter-clockwise seen from above.
            s.triangles.push_back({a, a + 1, a + w + 1});
            s.triangles.push_back({a, a + w + 1, a + w});
        }
    s.rebuildBoundaryEdges();
    s.planePoint = {0, 0, z};
    return s;
}

std::vector<Surface3d> surfacesOf(App& app)
{
    // The copy is made while the lock is held, so the result is a snapshot. Call this again after
    // each panel action; an earlier copy won't show the change.
    std::lock_guard lock(app.shared.surfacesMutex);
    return app.shared.surfaces;
}

TEST_F(SurfacesCards, TheSculptRowsWriteEverySelectedSurfaceAndSkipTheRest)
{
    {
        // The braces release the mutex before surfacesOf locks it again further down.
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {grid(3, 2.0), grid(3, 5.0, 10.0), grid(3, 9.0, 20.0)};
    }
    // The selection is out of order on purpose of coverage, and index 7 has no surface behind it,
    // so the panel has to pass over it.
    app->document.surfaceSelection = {1, 0, 7};
    SurfacesPanel& panel = app->surfacesPanel;

    // Vertex 4 is the centre of the 3 x 3 grid and not on its outline, yet locking still empties
    // the whole point selection.
    app->viewSurfaces.selectedSurfacePoints = {{0, 4}};
    panel.setBoundaryLocked(true);
    EXPECT_EQ(app->shared.statusText(), "Surface boundary points locked");
    EXPECT_TRUE(app->viewSurfaces.selectedSurfacePoints.empty()) << "pinned points may have been selected";
    std::vector<Surface3d> s = surfacesOf(*app);
    EXPECT_TRUE(s[0].boundaryLocked && s[1].boundaryLocked);
    EXPECT_FALSE(s[2].boundaryLocked) << "not selected";

    panel.setSmoothPasses(12);
    s = surfacesOf(*app);
    EXPECT_EQ(s[0].heightSmoothPasses, 8) << "clamped to 8";
    EXPECT_EQ(s[1].heightSmoothPasses, 8);
    EXPECT_EQ(s[2].heightSmoothPasses, 0);

    // The custom height: vertex 4 of surface 1 (z 5.1) should read 10 m; both selected surfaces take the shift.
    SurfacePointRef point;
    double shift = 0.0, z = 0.0;
    EXPECT_FALSE(panel.customHeightPoint(point, shift, z)) << "no point selected";
    EXPECT_FALSE(panel.setCustomHeight());
    // A point is a surface index followed by a vertex index.
    app->viewSurfaces.selectedSurfacePoints = {{1, 4}};
    // The first call for a new point loads its height into customHeight, here 5.0 + 0.1 = 5.1. It
    // has to come before a height is typed, or the load would overwrite the typed value.
    ASSERT_TRUE(panel.customHeightPoint(point, shift, z));
    EXPECT_NEAR(panel.customHeight, 5.1f, 1e-4f) << "a new point reads its own height";
    panel.customHeight = 10.0f;
    const std::vector<Surface3d> before = surfacesOf(*app);
    ASSERT_TRUE(panel.setCustomHeight());
    EXPECT_EQ(app->shared.statusText(), "Contours now read this point as 10.000000 m");
    s = surfacesOf(*app);
    // The shift comes from the picked point alone: 10.0 - 5.1 = 4.9. Surface 0 gets the same 4.9,
    // although its own vertex 4 lies at 2.1.
    const double height = s[1].vertices[4].z;
    EXPECT_NEAR(s[1].contourDatumShift, 10.0 - height, 1e-6);
    EXPECT_NEAR(s[0].contourDatumShift, 10.0 - height, 1e-6) << "the same shift on every selected surface";
    EXPECT_EQ(s[2].contourDatumShift, 0.0);
    EXPECT_EQ(s[1].vertices, before[1].vertices) << "the geometry stays";
    ASSERT_TRUE(panel.customHeightPoint(point, shift, z));
    EXPECT_NEAR(panel.customHeight, 10.0f, 1e-5f) << "the same point keeps the typed height";
    panel.clearDatumShift();
    s = surfacesOf(*app);
    EXPECT_EQ(s[0].contourDatumShift, 0.0);
    EXPECT_EQ(s[1].contourDatumShift, 0.0);
    // Clearing also resets the remembered point, so the next look at the same vertex counts as
    // new.
    EXPECT_EQ(panel.customHeightKey, (SurfacePointRef{-1, -1}));

    // Two points selected, or a point whose index went: no custom height.
    app->viewSurfaces.selectedSurfacePoints = {{1, 4}, {1, 5}};
    EXPECT_FALSE(panel.setCustomHeight());
    // The grid has nine vertices, so index 400 is out of range.
    app->viewSurfaces.selectedSurfacePoints = {{1, 400}};
    EXPECT_FALSE(panel.setCustomHeight());
}

TEST_F(SurfacesCards, TheSnapDistanceAndClearingBreakLinesReMeshWithOneUndoStepOnlyWhereThereAreBreakLines)
{
    Surface3d withBreak = grid(5, 0.0);
    // The line crosses the inside of the 5 x 5 grid, which spans 0 to 4 in x and y.
    withBreak.breakLines.push_back({glm::dvec3(0.5, 0.2, 0.0), glm::dvec3(3.5, 3.7, 0.0)});
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {grid(3, 0.0, 10.0), withBreak};
    }
    SurfacesPanel& panel = app->surfacesPanel;
    app->document.surfaceSelection = {0};
    // Later checks count from this size, so they don't depend on what the fixture left on the
    // stack.
    const std::size_t steps = app->document.history.undoStack.size();
    EXPECT_FALSE(panel.applySnapDistance(0.4f)) << "no break lines: nothing re-meshed";
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
    EXPECT_FLOAT_EQ(float(surfacesOf(*app)[0].snapDistance), 0.4f) << "the distance is stored all the same";

    // Only surface 1 has a break line, yet the mixed selection re-meshes and adds one step, not
    // one per surface.
    app->document.surfaceSelection = {0, 1};
    app->viewSurfaces.selectedSurfacePoints = {{1, 0}};
    EXPECT_TRUE(panel.applySnapDistance(-3.0f));
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_DOUBLE_EQ(surfacesOf(*app)[1].snapDistance, 0.0) << "a negative value is stored as 0";
    EXPECT_TRUE(app->viewSurfaces.selectedSurfacePoints.empty());

    ASSERT_TRUE(panel.clearBreakLines());
    EXPECT_EQ(app->shared.statusText(), "Break lines cleared -- surface re-meshed");
    EXPECT_TRUE(surfacesOf(*app)[1].breakLines.empty());
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 2);
    // Undo takes one step off the stack, from steps + 2 to steps + 1. The last check expects that
    // same size because the refused clear adds nothing.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(surfacesOf(*app)[1].breakLines.size(), 1u) << "one undo brings the break line back";
    app->document.surfaceSelection = {0};
    EXPECT_FALSE(panel.clearBreakLines());
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
}

TEST_F(SurfacesCards, TheLasExportWritesEveryPointUnderTheShiftInterpolatedOnesMagentaAndNoNaN)
{
    Surface3d a = grid(2, 100.0, 5000.0), b = grid(3, 90.0, 5010.0);
    a.rgba = {10, 20, 30, 255};
    b.rgba = {40, 50, 60, 128};
    // The edge point lies 0.4 mm from vertex 4 of b, so an exact comparison would miss it.
    b.edgePoints = {b.vertices[4] + glm::dvec3(0.0004, 0, 0)};  // the same to the millimetre
    // The three bad vertices go at the end so that indices 0 to 3 of a still match the exported
    // points. The second has a finite x of 1e9, but one infinite coordinate is enough to drop the
    // vertex.
    a.vertices.push_back({std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
    a.vertices.push_back({1e9, std::numeric_limits<double>::infinity(), 0.0});
    a.vertices.push_back({-std::numeric_limits<double>::infinity(), 0.0, 0.0});  // would be the corner's x
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {a, b};
    }
    // The shift is subtracted on export: x 5000 is written as 4000, and y 0 as 20.
    app->shared.publishedShift[0] = 1000.0;
    app->shared.publishedShift[1] = -20.0;
    app->shared.publishedShift[2] = 0.0;
    app->shared.publishedShiftSet = 1;
    SurfacesPanel& panel = app->surfacesPanel;

    // None selected: every surface goes out.
    const std::filesystem::path path = dir / "surface_points.las";
    // Surface a holds seven vertices, of which four are finite; b adds nine.
    EXPECT_EQ(panel.exportPointsLas(path.string()), 4u + 9u);
    EXPECT_EQ(app->shared.statusText(), "Exported 13 surface points to " + path.string());
    const test::ReadLas las = test::readLasForTest(path);
    ASSERT_TRUE(las.ok);
    // This stops the test before the loop indexes points that may not exist.
    ASSERT_EQ(las.pointCount, 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        // Points come out in surface order, then vertex order, so i = 4 is the first vertex of b
        // and i = 8 its interpolated one.
        const glm::dvec3 v = i < 4 ? a.vertices[i] : b.vertices[i - 4];
        EXPECT_NEAR(las.x(i), v.x - 1000.0, 0.002) << i;
        EXPECT_NEAR(las.y(i), v.y + 20.0, 0.002) << i;
        EXPECT_NEAR(las.z(i), v.z, 0.002) << i;
        const bool magenta = i == 4 + 4;
        const std::uint16_t expected[3] = {std::uint16_t(magenta ? 255 : i < 4 ? 10 : 40),
                                           std::uint16_t(magenta ? 0 : i < 4 ? 20 : 50),
                                           std::uint16_t(magenta ? 255 : i < 4 ? 30 : 60)};
        // LAS keeps 16-bit colour; the writer may scale 8-bit values up.
        const std::uint16_t got[3] = {las.points[i].red, las.points[i].green, las.points[i].blue};
        // A value of 40 may be read as 40, 10280 or 10240.
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(got[c] == expected[c] || got[c] == expected[c] * 257 || got[c] == expected[c] * 256) << i << " " << c;
    }

    // Selected surfaces only.
    app->document.surfaceSelection = {1, 9};
    EXPECT_EQ(panel.lasSurfaces(), std::vector<int>{1});
    // The same path is written again; reading back 9 points and not 22 shows that the file is
    // replaced, not appended to.
    EXPECT_EQ(panel.exportPointsLas(path.string()), 9u);
    EXPECT_EQ(test::readLasForTest(path).pointCount, 9u);
}

TEST_F(SurfacesCards, TheCadButtonNamesTheConnectedProgramOrCadAndSendsNothingWhileDisconnected)
{
    // An empty program name falls back to "CAD"; the ##ptsend tail stays the same whatever the
    // name and count.
    EXPECT_EQ(cadSendLabel("", 2), "Send surface points to CAD (2)##ptsend");
    EXPECT_EQ(cadSendLabel("AutoCAD - plan.dwg", 1), "Send surface points to AutoCAD - plan.dwg (1)##ptsend");
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {grid(2, 0.0)};
    }
    // With a surface selected, the refusal can't be put down to an empty selection. The status is
    // blanked first so that any message from the send would show.
    app->document.surfaceSelection = {0};
    app->shared.setStatus("");
    EXPECT_FALSE(app->surfacesPanel.sendPointsToCad());
    EXPECT_EQ(app->shared.statusText(), "");
}

}  // namespace
}  // namespace zelt
