// The "Open" panel in the running program: Browse... picks a cloud through the file dialog and Load opens it
// into the view.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/project/save_first.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

TEST(OpenPanelGui, BrowseThenLoadOpensThePickedCloud)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "picked.las";
    ASSERT_TRUE(test::writeSampleLas(las, 5000));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    ASSERT_TRUE(test::clickShownItem(ui, "Open"));  // its tab
    ASSERT_TRUE(test::clickShownItem(ui, "Browse..."));
    ASSERT_TRUE(test::answerFileDialog(ui, las.string(), "Open##fd_ok"));
    ASSERT_TRUE(test::clickShownItem(ui, "Load"));
    ASSERT_TRUE(test::answerSaveFirst(ui, (dir / "site").string())) << "a cloud opens into a saved project";
    ASSERT_TRUE(test::clickShownItem(ui, "Build octree"));  // the file has no octree yet
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
