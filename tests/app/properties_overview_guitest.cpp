// The Properties panel's project overview in the studio skin: with nothing selected it shows the Project card,
// and its Save button saves the project as Ctrl+S does.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace zelt {
namespace {

using test::Ui;

// Builds a project with no clouds on disk, then runs the real program on it and judges the Save
// button by the log line and exit code. saveProjectJson fills the request's document and
// packSaveWorker writes it on the calling thread, so the write has ended before the program
// starts.
void writeEmptyPack(const std::filesystem::path& pack)
{
    VrShared scene;
    const std::vector<std::string> clouds;
    ProjectSaveInputs in;
    in.projectPath = pack.string();
    // Only the address is stored, so the list must outlive the saveProjectJson call.
    in.cloudPaths = &clouds;
    PackSaveRequest request;
    request.path = pack.string();
    saveProjectJson(request.document, scene, in);
    PackSaveResult result;
    PackSaveProgress progress;
    ASSERT_TRUE(packSaveWorker(request, result, progress)) << result.error;
}

TEST(PropertiesOverviewGui, NothingSelectedInTheStudioSkinShowsTheProjectCardAndItsSaveSaves)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "overview.zelta";
    writeEmptyPack(pack);
    // The temporary stream closes at the end of this statement, so the skin setting is on disk
    // before the program starts.
    std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=2\n\n";
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[project] " + pack.string() + ": landed", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Frame everything")) << "the Project card: " << ui.last;
    EXPECT_TRUE(ui.waitFor("Project info...", 2)) << ui.last;
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_TRUE(app.waitForText("[project] Project saved: overview.zelta", 30)) << app.stderrText();

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    // With no exit line within five seconds, the quit question is taken to be open and is
    // answered.
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
