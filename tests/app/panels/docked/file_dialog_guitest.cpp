// The program's file dialog in the real window, reached from the Open panel's Browse... button: a typed folder
// path opens that folder, the extension filter hides and shows files, and the file picked from the list is the
// one the Open panel loads.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project/save_first.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace zelt {
namespace {

bool shown(test::Ui& ui, const std::string& label, bool wanted)
{
    int r[4];
    while (!test::pastTestDeadline()) {
        if (test::findShownItem(ui.pipe, label, r) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(FileDialogGui, TypedFolderFilterAndThePickedFileReachTheProgram)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto folder = dir / "survey folder";
    std::filesystem::create_directories(folder);
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    ASSERT_EQ(test::runShell(maker.string() + " '" + (folder / "north.las").string() + "' 5000 > /dev/null"), 0);
    ASSERT_EQ(test::runShell(maker.string() + " '" + (folder / "south.las").string() + "' 5000 > /dev/null"), 0);
    std::ofstream(folder / "notes.doc") << "not a cloud";
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Browse...")) << ui.last;
    ASSERT_TRUE(shown(ui, "##fd_path", true)) << ui.last;

    // The folder typed into the path field, then Enter: the dialog lists it. The pointer settles on the field
    // before the press, so the frame that sees the press gives the field the keyboard.
    int r[4];
    bool entered = false;
    for (int attempt = 0; attempt < 3 && !entered; ++attempt) {
        ASSERT_TRUE(test::findShownItem(ui.pipe, "##fd_path", r));
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " +
                                 std::to_string(r[1] + r[3] / 2) + " click 1 key ctrl+a " +
                                 "type --delay 20 '" + folder.string() + "'"),
                  0);
        ASSERT_EQ(test::sendInput(ui.pipe, "key Return"), 0);
        entered = shown(ui, "north.las", true);
    }
    ASSERT_TRUE(entered) << "the typed folder opened: " << ui.last;
    EXPECT_TRUE(shown(ui, "south.las", true));
    EXPECT_TRUE(shown(ui, "notes.doc", false)) << "the first filter lists what the program opens";

    // "All files" shows the document too. The filter combo carries no label in the item records; it is the
    // row right under the path field.
    ASSERT_TRUE(test::findShownItem(ui.pipe, "##fd_path", r));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " +
                             std::to_string(r[1] + r[3] + r[3] / 2 + 4) + " click 1"),
              0);
    ASSERT_TRUE(ui.click("All files (*.*)")) << ui.last;
    EXPECT_TRUE(shown(ui, "notes.doc", true)) << ui.last;

    // The file picked from the list is the one opened.
    ASSERT_TRUE(ui.click("south.las")) << ui.last;
    ASSERT_TRUE(ui.click("Open##fd_ok")) << ui.last;
    ASSERT_TRUE(shown(ui, "##fd_path", false)) << "the dialog closed";
    ASSERT_TRUE(ui.click("Load")) << ui.last;  // the Open panel holds the picked file
    ASSERT_TRUE(test::answerSaveFirst(ui.pipe, (dir / "site").string())) << "a cloud opens into a saved project";
    ASSERT_TRUE(ui.click("Build octree")) << ui.last;  // the file has no octree yet
    EXPECT_TRUE(app.waitForText("[cloud] " + (folder / "south.las").string() + ":")) << app.stderrText();
    EXPECT_EQ(app.stderrText().find("north.las:"), std::string::npos);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
