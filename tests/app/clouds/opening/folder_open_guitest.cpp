// Several clouds picked at once in the real window: the "Opening a folder of clouds" window shows the job's
// progress and its Cancel stops it after the file it is on; run to its end, the job asks "Open a folder of
// clouds" and "Load as they are" opens them one after another.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/clouds/opening/pick_files.h"
#include "cloud/octree/octree_paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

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
    ASSERT_TRUE(test::pickAndLoad(ui, dir.path(), names, (dir / "site").string())) << ui.last;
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
    ASSERT_TRUE(test::pickAndLoad(ui, dir.path(), names, (dir / "site").string())) << ui.last;
    ASSERT_TRUE(ui.waitFor("Load as they are##folderask")) << "the question came: " << ui.last << app.stderrText();
    EXPECT_TRUE(ui.waitFor("Lay out for registration##folderask"));
    EXPECT_EQ(built(), int(names.size()));
    ASSERT_TRUE(ui.click("Load as they are##folderask")) << ui.last;
    for (const std::string& name : names)
        EXPECT_TRUE(app.waitForText("[cloud] " + (dir / name).string() + ":")) << name << app.stderrText();
}

}  // namespace
}  // namespace zelt
