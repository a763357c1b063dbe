// A pack that only names its cloud (as packs written outside the program do): the cloud is read into a work
// folder and saved into the pack once, quietly, and the project counts as saved afterwards -- closing the window
// asks nothing. Opened again, the cloud is read from the pack: no save starts and the pack stays as it was.
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(PackCloudEmbedGui, ANamedCloudIsSavedIntoThePackOnceAndTheOpenProjectCountsAsSaved)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las", pack = dir / "site.zelta";
    ASSERT_EQ(test::writeCubeAndNamingPack(las, 5000, pack), "");
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, las.string(), 5000)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[project] Project saved: site.zelta")) << "the cloud goes into the pack: "
                                                                            << app.stderrText();
    EXPECT_EQ(app.stderrText().find("[project] report:"), std::string::npos) << "a quiet save shows no report";
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    EXPECT_FALSE(ui.shownWithinFrames("OK", 30)) << "no window to dismiss: " << ui.last;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, false), 0) << "closing asks nothing after the open: " << app.stderrText();

    const auto written = std::filesystem::last_write_time(pack);
    test::AppProcess again;
    ASSERT_TRUE(again.startOnProject(dir.path(), pack, las.string(), 5000)) << again.stderrText();
    ASSERT_TRUE(again.settleFrames(60)) << "the program goes on drawing after the landing";
    EXPECT_EQ(again.stderrText().find("[project] pack save"), std::string::npos)
        << "a cloud the pack holds is not saved into it again: " << again.stderrText();
    EXPECT_EQ(std::filesystem::last_write_time(pack), written);
    EXPECT_EQ(test::closeApp(again, false), 0) << "closing asks nothing after the open: " << again.stderrText();
}

}  // namespace
}  // namespace zelt
