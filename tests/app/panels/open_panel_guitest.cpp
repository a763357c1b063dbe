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
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    ASSERT_TRUE(test::clickShownItem(ui, "Open", 10));  // its tab
    ASSERT_TRUE(test::clickShownItem(ui, "Browse...", 10));
    ASSERT_TRUE(test::answerFileDialog(ui, las.string(), "Open##fd_ok"));
    ASSERT_TRUE(test::clickShownItem(ui, "Load", 10));
    ASSERT_TRUE(test::answerSaveFirst(ui, (dir / "site").string())) << "a cloud opens into a saved project";
    ASSERT_TRUE(test::clickShownItem(ui, "Build octree", 20));  // the file has no octree yet
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded", 90)) << app.stderrText();

    ui.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
