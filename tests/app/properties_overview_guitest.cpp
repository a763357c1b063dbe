// The Properties panel's project overview in the studio skin: with nothing selected it shows the Project card,
// and its Save button saves the project as Ctrl+S does.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace zelt {
namespace {

using test::Ui;

void writeEmptyPack(const std::filesystem::path& pack)
{
    VrShared scene;
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

TEST(PropertiesOverviewGui, NothingSelectedInTheStudioSkinShowsTheProjectCardAndItsSaveSaves)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "overview.zelta";
    writeEmptyPack(pack);
    std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=2\n\n";
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Frame everything")) << "the Project card: " << ui.last;
    EXPECT_TRUE(ui.waitFor("Project info...", 2)) << ui.last;
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_TRUE(app.waitForText("[project] Project saved: overview.zelta", 30)) << app.stderrText();

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
