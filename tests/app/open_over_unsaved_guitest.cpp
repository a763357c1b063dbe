// Opening a project over unsaved work in the real window: the question's "Save, then open" saves the open
// project before the other one replaces it, and "Open without saving" leaves the file as it was.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

using test::Ui;

// A pack naming the cloud, with `lines` lines.
void writePack(const std::filesystem::path& pack, const std::string& cloud, int lines)
{
    VrShared scene;
    scene.editDrawing([&](draw::Drawing& d) {
        for (int i = 0; i < lines; ++i) d.addLine(d.createPoint({0, double(i), 0}), d.createPoint({1, double(i), 0}));
        return true;
    });
    const std::vector<std::string> clouds = {cloud};
    ProjectSaveInputs in;
    in.projectPath = pack.string();
    in.cloudPaths = &clouds;
    PackSaveRequest request;
    request.path = pack.string();
    saveProjectJson(request.document, scene, in);
    PackSaveResult result;
    PackSaveProgress progress;
    ASSERT_TRUE(packSaveWorker(request, result, progress)) << result.error;
}

TEST(OpenOverUnsavedGui, TheSaveQuestionSavesOrLeavesTheOpenProjectBeforeTheOtherOpens)
{
    ZELT_REQUIRE_DISPLAY();
    struct Case { const char* button; std::size_t savedLines; };
    for (const Case& c : {Case{"Save, then open", 4}, Case{"Open without saving", 2}}) {
        SCOPED_TRACE(c.button);
        test::TempDir dir;
        const auto las = dir / "cube.las";
        std::string error;
        ASSERT_TRUE(test::writeCubeLas(las, 5000, &error)) << error;
        const auto site = dir / "site.zelta", other = dir / "other.zelta";
        writePack(site, las.string(), 2);
        writePack(other, las.string(), 1);
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), {}, {site.string()}));
        ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded 5000 points", 60)) << app.stderrText();
        ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Ui ui;
        ASSERT_TRUE(ui.connect());
        ASSERT_TRUE(test::drawTwoLines(ui.pipe)) << "unsaved work";

        ASSERT_TRUE(ui.showFromMenu("File", "Open...", "Browse...")) << ui.last;
        ASSERT_TRUE(ui.click("Browse..."));
        ASSERT_TRUE(test::answerFileDialog(ui.pipe, other.string(), "Open##fd_ok")) << app.stderrText();
        ASSERT_TRUE(ui.click("Load"));
        ASSERT_TRUE(ui.waitFor("Open without saving", 10)) << "the question: " << ui.last;
        ASSERT_TRUE(ui.click(c.button));
        ASSERT_TRUE(app.waitForText("[project] " + other.string() + ": landed", 60)) << app.stderrText();
        EXPECT_EQ(test::savedDrawing(site).size(), c.savedLines);
        // The opened pack settles (its cloud lands and its first save ends) before the window is closed.
        app.waitForText("[project] Project saved: other.zelta", 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (test::Rect ok; ui.find("OK", ok)) ui.click("OK");

        ui.pipe.close();
        ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
        if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
        EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
    }
}

}  // namespace
}  // namespace zelt
