// Several clouds picked at once in the real window: the "Opening a folder of clouds" window shows the job's
// progress and its Cancel stops it after the file it is on; run to its end, the job asks "Open a folder of
// clouds" and "Load as they are" opens them one after another.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project/save_first.h"
#include "cloud/octree_paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// The Open panel's Browse..., the folder typed into the dialog's path field, the files taken with Ctrl+click,
// Open, then Load.
bool pickAndLoad(test::Ui& ui, const fs::path& folder, const std::vector<std::string>& names)
{
    if (!ui.click("Browse...") || !ui.waitFor("##fd_path")) return false;
    bool listed = false;
    for (int attempt = 0; attempt < 3 && !listed; ++attempt) {
        test::Rect field;
        if (!ui.find("##fd_path", field)) return false;
        test::sendInput(ui.pipe, "mousemove " + field.centre() + " click 1 key ctrl+a type --delay 20 '" +
                       folder.string() + "'");
        test::sendInput(ui.pipe, "key Return");
        listed = attempt == 2 ? ui.waitFor(names.front()) : ui.shownWithinFrames(names.front(), 40);
    }
    if (!listed) return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!ui.click(names[i], 0, i == 0 ? "click 1" : "keydown ctrl click 1 keyup ctrl")) return false;
    // The clouds open into a saved project: the new one is saved first.
    return ui.click("Open##fd_ok") && ui.gone("##fd_path") && ui.click("Load") &&
           test::answerSaveFirst(ui.pipe, (folder / "site").string());
}

struct FolderOpenGui : ::testing::Test {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        const auto maker = fs::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
        // Enough that preparing them all takes seconds, so the window stays up to be looked at; the cancel test
        // needs it up a good while longer, since a quiet machine prepares the smaller files within a second.
        const bool cancelling =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Cancel") != std::string::npos;
        const std::string points = cancelling ? "3000000" : "500000";
        for (int i = 0; i < 8; ++i) {
            names.push_back("scan_" + std::to_string(i) + ".las");
            ASSERT_EQ(test::runShell(maker.string() + " '" + (dir / names.back()).string() + "' " + points + " > /dev/null"), 0);
        }
        ASSERT_TRUE(app.start(dir.path(), {}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        ASSERT_TRUE(ui.connect());
    }
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    int built()
    {
        int n = 0;
        for (const std::string& name : names) n += fs::exists(octreePathFor((dir / name).string()) / "metadata.json");
        return n;
    }
    test::TempDir dir;
    std::vector<std::string> names;
    test::AppProcess app;
    test::Ui ui;
};

TEST_F(FolderOpenGui, CancelStopsThePreparationAfterTheFileItIsOn)
{
    ASSERT_TRUE(pickAndLoad(ui, dir.path(), names)) << ui.last;
    ASSERT_TRUE(ui.click("Cancel##folderopen")) << "the progress window opened: " << ui.last << app.stderrText();
    // The window stays, saying it stops after the file it is on.
    test::screenshot("folder_open_cancelled.png");
    ASSERT_TRUE(ui.gone("Cancel##folderopen")) << "the window closed once the file it was on ended";
    EXPECT_LT(built(), int(names.size())) << "the files after the cancelled one were not prepared";
    EXPECT_FALSE(ui.shownWithinFrames("Load as they are##folderask", 30)) << "a cancelled job asks nothing";
    EXPECT_EQ(app.stderrText().find("[cloud] " + (dir / names.back()).string()), std::string::npos);
}

TEST_F(FolderOpenGui, APreparedFolderIsAskedAboutAndOpensOneAfterAnother)
{
    ASSERT_TRUE(pickAndLoad(ui, dir.path(), names)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Load as they are##folderask")) << "the question came: " << ui.last << app.stderrText();
    EXPECT_TRUE(ui.waitFor("Lay out for registration##folderask"));
    EXPECT_EQ(built(), int(names.size()));
    ASSERT_TRUE(ui.click("Load as they are##folderask")) << ui.last;
    for (const std::string& name : names)
        EXPECT_TRUE(app.waitForText("[cloud] " + (dir / name).string() + ":")) << name << app.stderrText();
}

}  // namespace
}  // namespace zelt
