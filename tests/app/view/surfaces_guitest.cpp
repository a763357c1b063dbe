// A surface resampled against four drawing lines, in the running program: a click selects it, the right-click
// menu's "Select surface boundary" selects its four lines, and sliding them with Shift+V carries the surface's
// outline along (the saved project holds the moved outline).
#include "app/gui_driving.h"
#include "scene/vr_shared.h"
#include "app/view/grid_surface.h"
#include "app/view/surface_view_ui.h"
#include "project/project_document.h"
#include "project/project_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelt {
namespace {

// A 9 x 9 grid of 1 m round the origin whose boundary lines are the drawing's four lines of its outline.
void writeProject(const std::filesystem::path& path)
{
    VrShared scene;
    test::addSurfaceAgainstFourLines(scene, -4, -4);
    ProjectSaveInputs in;
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(path.string(), scene, in, error)) << error;
}

TEST(ViewSurfacesGui, TheBoundaryLinesAreSelectedFromTheMenuAndTheOutlineFollowsTheirSlide)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    writeProject(dir / "start.json");
    test::AppProcess app;
    test::SurfaceViewUi ui;
    ASSERT_NO_FATAL_FAILURE(ui.start(app, dir, dir / "start.json"));
    const int cx = ui.cx, cy = ui.cy;

    // The middle of the view is the middle of the surface: a click selects it.
    ASSERT_TRUE(ui.at(cx, cy, "click 1"));
    ASSERT_TRUE(ui.waitShown("' selected")) << "the surface is picked: " << ui.last;
    ASSERT_TRUE(ui.at(cx, cy, "click 3"));
    ASSERT_TRUE(ui.waitShown("Quick select...")) << ui.last;
    bool disabled = true;
    ASSERT_TRUE(ui.shown("Select surface boundary (Shift adds)", &disabled)) << ui.last;
    ASSERT_FALSE(disabled) << "a surface is selected: " << ui.last;
    test::Rect entry;
    ASSERT_TRUE(ui.find("Select surface boundary (Shift adds)", entry)) << ui.last;
    ASSERT_TRUE(ui.at(entry.x + entry.w / 2, entry.y + entry.h / 2, "click 1"));
    ASSERT_TRUE(ui.waitShown("Selected 4 boundary line(s) of the surface")) << ui.last;

    // Shift+V slides the selected lines along their own direction; a click places them.
    ASSERT_TRUE(ui.at(cx, cy, "keydown shift key v keyup shift"));
    ASSERT_TRUE(ui.waitShown("Slide: move the line")) << ui.last;
    ASSERT_TRUE(ui.at(cx + 90, cy + 10));
    ASSERT_TRUE(ui.at(cx + 120, cy + 15, "click 1"));
    ASSERT_TRUE(ui.waitShown("Line slid along its rail")) << ui.last;
    const auto shot = test::binaryDir() / "surface_boundary_slid.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "after").string())) << ui.last;
    ASSERT_TRUE(app.waitForText("[project] Project saved: after.zelta")) << app.stderrText();
    ui.pipe.close();
    VrShared saved;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    ASSERT_TRUE(loadProjectJson((dir / "after.zelta").string(), saved, request, error)) << error;
    ASSERT_EQ(saved.surfaces.size(), 1u);
    const Surface3d& s = saved.surfaces[0];
    ASSERT_EQ(s.boundaryLines.size(), 4u);
    const glm::dvec3 shift = s.boundaryLines[0][0] - glm::dvec3(-4, -4, 0);
    EXPECT_GT(glm::length(shift), 0.01) << "the outline moved with the lines";
    // Every stored line still matches a drawing line, and the outline's corner vertex came along.
    for (const auto& line : s.boundaryLines) {
        bool found = false;
        for (const LineRecord& l : saved.lines) found = found || segmentsMatch(line, l.a, l.b);
        EXPECT_TRUE(found);
    }
    const glm::dvec3 corner = glm::dvec3(-4, -4, 0) + shift;
    EXPECT_TRUE(std::any_of(s.baseVertices.begin(), s.baseVertices.end(),
                            [&](const glm::dvec3& v) { return glm::length(v - corner) < 1e-6; }));
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
