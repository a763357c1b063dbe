// The project questions in the real window: opening over unsaved work, "Save, then open" saves the open project
// before the other one replaces it and "Open without saving" leaves the file as it was; joining a far project,
// "Apply the shift" moves its drawing onto the open one and "Keep its coordinates" leaves it where it was.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "project/project_document.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <thread>

namespace zelt {
namespace {

using test::Ui;

// A pack naming the cloud (none when empty), with `lines` lines from `at`, a metre apart.
void writePack(const std::filesystem::path& pack, const std::string& cloud, int lines, glm::dvec3 at = glm::dvec3(0.0))
{
    VrShared scene;
    scene.editDrawing([&](draw::Drawing& d) {
        for (int i = 0; i < lines; ++i)
            d.addLine(d.createPoint(at + glm::dvec3(0, i, 0)), d.createPoint(at + glm::dvec3(2, i, 0)));
        return true;
    });
    std::vector<std::string> clouds;
    if (!cloud.empty()) clouds.push_back(cloud);
    ASSERT_EQ(test::writeProjectPack(pack, scene, clouds), "");
}

TEST(OpenOverUnsavedGui, TheSaveQuestionSavesOrLeavesTheOpenProjectBeforeTheOtherOpens)
{
    ZELT_REQUIRE_DISPLAY();
    struct Case { const char* button; bool saved; };
    for (const Case& c : {Case{"Save, then open", true}, Case{"Open without saving", false}}) {
        SCOPED_TRACE(c.button);
        test::TempDir dir;
        const auto las = dir / "cube.las";
        std::string error;
        ASSERT_TRUE(test::writeCubeLas(las, 5000, &error)) << error;
        const auto site = dir / "site.zelta", other = dir / "other.zelta";
        writePack(site, las.string(), 2);
        writePack(other, las.string(), 1);
        test::AppProcess app;
        ASSERT_TRUE(app.startOnProject(dir.path(), site, las.string(), 5000)) << app.stderrText();
        Ui ui;
        ASSERT_TRUE(ui.connect());
        ASSERT_TRUE(test::drawTwoLines(ui.pipe)) << "unsaved work";

        ASSERT_TRUE(ui.showFromMenu("File", "Open...", "Browse...")) << ui.last;
        ASSERT_TRUE(ui.click("Browse..."));
        ASSERT_TRUE(test::answerFileDialog(ui.pipe, other.string(), "Open##fd_ok")) << app.stderrText();
        ASSERT_TRUE(ui.click("Load"));
        ASSERT_TRUE(ui.waitFor("Open without saving")) << "the question: " << ui.last;
        ASSERT_TRUE(ui.click(c.button));
        ASSERT_TRUE(app.waitForText("[project] " + other.string() + ": landed")) << app.stderrText();
        // Two lines were on disk; the drawn ones reach it only through the save.
        if (c.saved)
            EXPECT_GT(test::savedDrawing(site).size(), 2u);
        else
            EXPECT_EQ(test::savedDrawing(site).size(), 2u);
        // The opened pack settles (its cloud lands and its first save ends) before the window is closed.
        app.waitForText("[project] Project saved: other.zelta");
        test::settleFrames(ui.pipe, 30);
        if (test::Rect ok; ui.find("OK", ok)) ui.click("OK");

        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
}

// The start of the pack's only line.
bool savedLineStart(const std::filesystem::path& pack, glm::dvec3& start)
{
    VrShared scene;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    if (!loadProjectJson(pack.string(), scene, request, error) || scene.drawing.entities.size() != 1) return false;
    const draw::Entity& e = scene.drawing.entities.front();
    const draw::DrawPoint* p = e.pts.empty() ? nullptr : scene.drawing.findPoint(e.pts[0]);
    if (!p) return false;
    start = p->p;
    return true;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(JoinShiftGui, AFarProjectJoinsShiftedOntoTheOpenOneOrWhereItWas)
{
    ZELT_REQUIRE_DISPLAY();
    // The open cloud fills the cube (1000..1100, 2000..2100, 100..200); the joined drawing lies thousands of
    // kilometres away, as a project in geographic coordinates would.
    const glm::dvec3 far(500000, 5000000, 0);
    struct Case { const char* button; bool shifted; };
    for (const Case& c : {Case{"Apply the shift", true}, Case{"Keep its coordinates", false}}) {
        SCOPED_TRACE(c.button);
        test::TempDir dir;
        const auto las = dir / "cube.las";
        std::string error;
        ASSERT_TRUE(test::writeCubeLas(las, 5000, &error)) << error;
        const auto site = dir / "site.zelta", geo = dir / "geo.zelta";
        writePack(site, las.string(), 0);
        writePack(geo, "", 1, far);
        test::AppProcess app;
        ASSERT_TRUE(app.startOnProject(dir.path(), site, las.string(), 5000)) << app.stderrText();
        Ui ui;
        ASSERT_TRUE(ui.connect());

        ASSERT_TRUE(ui.showFromMenu("File", "Open...", "Browse...")) << ui.last;
        ASSERT_TRUE(ui.click("Join"));
        ASSERT_TRUE(ui.click("Browse..."));
        ASSERT_TRUE(test::answerFileDialog(ui.pipe, geo.string(), "Open##fd_ok")) << app.stderrText();
        ASSERT_TRUE(ui.click("Load"));
        ASSERT_TRUE(ui.waitFor("Keep its coordinates")) << "the shift question: " << ui.last;
        ASSERT_TRUE(ui.click(c.button));
        EXPECT_TRUE(ui.gone("Keep its coordinates")) << "the question closes: " << ui.last;
        test::settleFrames(ui.pipe, 10);

        // Saved in place (Ctrl+S) once no text field holds the keyboard.
        const std::size_t saves = count(app.stderrText(), "[project] Project saved: site.zelta");
        bool saved = false;
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 450 click 1 key ctrl+s"), 0);
        while (!saved && !test::pastTestDeadline()) {
            saved = count(app.stderrText(), "[project] Project saved: site.zelta") > saves;
            test::settleFrames(ui.pipe, 1);
        }
        ASSERT_TRUE(saved) << app.stderrText();
        glm::dvec3 start;
        ASSERT_TRUE(savedLineStart(site, start));
        if (c.shifted)
            EXPECT_LT(glm::length(start - glm::dvec3(1049, 2050, 150)), 20.0)
                << "on the open cloud: " << start.x << ", " << start.y << ", " << start.z;
        else
            EXPECT_EQ(start, far);

        test::settleFrames(ui.pipe, 30);
        if (test::Rect ok; ui.find("OK", ok)) ui.click("OK");
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
}

}  // namespace
}  // namespace zelt
