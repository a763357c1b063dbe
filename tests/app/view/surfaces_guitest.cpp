// A surface resampled against four drawing lines, in the running program: a click selects it, the right-click
// menu's "Select surface boundary" selects its four lines, and sliding them with Shift+V carries the surface's
// outline along (the saved project holds the moved outline).
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/surface3d.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

// A 9 x 9 grid of 1 m round the origin whose boundary lines are the drawing's four lines of its outline.
void writeProject(const std::filesystem::path& path)
{
    VrShared scene;
    const glm::dvec3 c[4] = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
    Surface3d s;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) s.vertices.push_back({i - 4.0, j - 4.0, 0.0});
    for (std::uint32_t j = 0; j < 8; ++j)
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t a = j * 9 + i;
            s.triangles.push_back({a, a + 1, a + 10});
            s.triangles.push_back({a, a + 10, a + 9});
        }
    s.baseVertices = s.vertices;
    s.gridSpacing = 1.0;
    s.planePoint = s.vertices[0];
    s.rebuildBoundaryEdges();
    for (int k = 0; k < 4; ++k) {
        s.boundaryLines.push_back({c[k], c[(k + 1) % 4]});
        scene.editDrawing([&](draw::Drawing& d) {
            d.addLine(d.weldPoint(c[k], 1e-9, "0"), d.weldPoint(c[(k + 1) % 4], 1e-9, "0"), "0");
            return true;
        });
    }
    scene.surfaces.push_back(s);
    ProjectSaveInputs in;
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(path.string(), scene, in, error)) << error;
}

struct SurfaceUi : test::Ui {
    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool viewRect(int r[4])
    {
        last = test::askAutomation(pipe, R"({"cmd":"windows"})");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        for (int i = 0; i < 4; ++i) r[i] = std::stoi(m[i + 1]);
        return r[2] > 0 && r[3] > 0;
    }
    bool shown(const std::string& part, bool* disabled = nullptr)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
        if (disabled) *disabled = last.find("\"disabled\":true") != std::string::npos;
        return last.find("\"found\":true") != std::string::npos;
    }
    bool waitShown(const std::string& part, int frames = 60)
    {
        for (int i = 0; i < frames; ++i) {
            if (shown(part)) return true;
            nudge();
            settle(1);
        }
        return false;
    }
    // The pointer to (x, y), then the rest of the input line, each step waiting until the program took it in.
    bool at(int x, int y, const std::string& then = "")
    {
        const bool ok = send("mousemove " + std::to_string(x) + " " + std::to_string(y) + " " + then);
        settle(3);
        return ok;
    }
};

TEST(ViewSurfacesGui, TheBoundaryLinesAreSelectedFromTheMenuAndTheOutlineFollowsTheirSlide)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    writeProject(dir / "start.json");
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {(dir / "start.json").string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    SurfaceUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(5);
    test::Rect tab;
    ASSERT_TRUE(ui.waitFor("Spectator 3D", &tab)) << ui.last;
    ASSERT_TRUE(ui.at(tab.x + tab.w / 2, tab.y + tab.h / 2, "click 1"));
    int view[4];
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    const int cx = view[0] + view[2] / 2, cy = view[1] + view[3] / 2;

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
