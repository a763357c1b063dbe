// A surface's point grabbed in the running program: a click selects the surface, a click on its middle vertex
// selects that point, G and a mouse move carry it along and a click sets it (the saved project holds it moved,
// and the view's picture changed about it); one Ctrl+Z puts it back (saved again: where it began).
#include "app/gui_driving.h"
#include "scene/vr_shared.h"
#include "app/view/grid_surface.h"
#include "app/view/surface_view_ui.h"
#include "project/project_document.h"
#include "project/project_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zelt {
namespace {

// A 9 x 9 grid of 1 m round the origin; vertex 40 is its middle.
void writeProject(const std::filesystem::path& path)
{
    VrShared scene;
    scene.surfaces.push_back(test::gridSurface(-4, -4));
    ProjectSaveInputs in;
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(path.string(), scene, in, error)) << error;
}

// The middle vertex of the saved surface.
glm::dvec3 savedMiddle(const std::filesystem::path& project)
{
    VrShared saved;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    EXPECT_TRUE(loadProjectJson(project.string(), saved, request, error)) << error;
    if (saved.surfaces.size() != 1) return glm::dvec3(1e9);
    const Surface3d& s = saved.surfaces[0];
    const std::vector<glm::dvec3>& v = s.baseVertices.empty() ? s.vertices : s.baseVertices;
    return v.size() == 81 ? v[40] : glm::dvec3(1e9);
}

TEST(SurfaceGrabGui, AClickedVertexFollowsGAndTheMouseAndOneUndoPutsItBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    writeProject(dir / "start.json");
    test::AppProcess app;
    test::SurfaceViewUi ui;
    ASSERT_NO_FATAL_FAILURE(ui.start(app, dir, dir / "start.json"));
    const int cx = ui.cx, cy = ui.cy;

    // The middle of the view is the middle of the surface: a first click selects the surface, a second its vertex.
    ASSERT_TRUE(ui.at(cx, cy, "click 1"));
    ASSERT_TRUE(ui.waitShown("' selected")) << "the surface is picked: " << ui.last;
    ASSERT_TRUE(ui.at(cx + 2, cy + 1, "click 1"));
    ASSERT_TRUE(ui.waitShown("Selected 1 surface point(s) -- press G to grab")) << ui.last;

    // The view about the vertex before and after (the last picture is kept beside the tests).
    const test::Rect around{cx - 120, cy - 120, 240, 240, {}};
    test::Image before, after;
    ASSERT_TRUE(test::screenshot(dir / "before.ppm", around, before));
    ASSERT_TRUE(ui.at(cx, cy, "key g"));
    ASSERT_TRUE(ui.at(cx + 40, cy + 20));
    ASSERT_TRUE(ui.at(cx + 80, cy + 50, "click 1"));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, test::binaryDir() / "surface_grab_after.ppm", around, after,
                                      [&](const test::Image& shot) {
                                          std::size_t changed = 0;
                                          for (std::size_t i = 0; i < shot.rgb.size() && i < before.rgb.size(); i += 3)
                                              changed += std::abs(shot.rgb[i] - before.rgb[i]) +
                                                                 std::abs(shot.rgb[i + 1] - before.rgb[i + 1]) +
                                                                 std::abs(shot.rgb[i + 2] - before.rgb[i + 2]) > 30;
                                          return changed > 50;
                                      }));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.rgb.size() && i < before.rgb.size(); i += 3)
        changed += std::abs(after.rgb[i] - before.rgb[i]) + std::abs(after.rgb[i + 1] - before.rgb[i + 1]) +
                       std::abs(after.rgb[i + 2] - before.rgb[i + 2]) > 30;
    EXPECT_GT(changed, 50u) << "the surface's middle moved in the picture";

    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "moved").string())) << ui.last;
    ASSERT_TRUE(app.waitForText("[project] Project saved: moved.zelta")) << app.stderrText();
    const glm::dvec3 moved = savedMiddle(dir / "moved.zelta");
    EXPECT_GT(glm::length(moved), 0.3) << "the vertex moved with the mouse";
    EXPECT_LT(glm::length(moved), 100.0);

    // The save's report closed, the keys reach the program once no text field holds them: a click on the view's tab, then Ctrl+Z.
    ASSERT_TRUE(ui.click("OK")) << ui.last;
    test::Rect tab;
    ASSERT_TRUE(ui.waitFor("Spectator 3D", &tab)) << ui.last;
    ASSERT_TRUE(ui.at(tab.x + tab.w / 2, tab.y + tab.h / 2, "click 1 key ctrl+z"));
    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "undone").string())) << ui.last;
    ASSERT_TRUE(app.waitForText("[project] Project saved: undone.zelta")) << app.stderrText();
    EXPECT_LT(glm::length(savedMiddle(dir / "undone.zelta")), 1e-9) << "one undo puts it back";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
