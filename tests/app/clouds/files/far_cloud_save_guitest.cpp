// A second cloud kept at its own coordinates (the shift question answered "Keep coordinates") far from the first
// cloud's origin: the Height grid, which writes its new cloud about the shared origin, refuses before it runs and
// names the distance and the shift that serves; Save Point Cloud writes the cloud about its own origin, every
// point as its source file has it, with the source's coordinate system beside it.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "app/sample_cloud_window.h"
#include "cloud/las_reader_testfile.h"
#include "core/json_value.h"
#include "scene/vr_shared.h"
#include "support/fixture_copy.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zelt {
namespace {

TEST(FarCloudSaveGui, ACloudKeptFarAtItsOwnCoordinatesSavesThemAndTheHeightGridRefusesByName)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto first = test::copiedFixture("outside/autzen_trim.las", dir.path());
    if (first.empty()) GTEST_SKIP() << "the shared sample files hold no outside/autzen_trim.las";
    const auto tile = dir / "tile.las";
    test::octfiles::writeTestLas(tile, test::octfiles::farUtmTile(40));
    const test::octfiles::HundredthPoints source = test::octfiles::lasPointsInHundredths(tile);
    ASSERT_EQ(source.size(), 1600u);
    const auto pack = dir / "site.zelta";
    VrShared scene;
    ASSERT_EQ(test::writeProjectPack(pack, scene, {first.string()}), "");
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltafarsave"), {pack.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + first.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());

    JsonValue opened;
    while (opened.get("result").asString().empty() && !test::pastTestDeadline())
        opened = test::callAssistantTool("zelta_open", R"({"path":")" + tile.string() + R"("})");
    ASSERT_FALSE(opened.get("result").asString().empty()) << jsonWrite(opened);
    const std::size_t from = app.stderrText().size();
    bool kept = false;
    test::Rect r;
    while (!test::pastTestDeadline() && !(kept && app.stderrText().find("[cloud] " + tile.string() + ": Loaded", from) !=
                                                      std::string::npos)) {
        if (ui.find("Build octree", r)) test::callAssistantTool("zelta_ui", R"({"action":"press","label":"Build octree"})");
        else if (!kept && ui.find("Keep coordinates", r))
            kept = !test::callAssistantTool("zelta_ui", R"({"action":"press","label":"Keep coordinates"})").get("result").asString().empty();
        test::settleFrames(ui.pipe, 2);
    }
    ASSERT_TRUE(kept) << "the shift question was asked: " << app.stderrText();
    const std::size_t landed = app.stderrText().find("[cloud] " + tile.string() + ": Loaded", from);
    ASSERT_NE(landed, std::string::npos) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[project] Project saved: ", landed)) << app.stderrText();
    test::callAssistantTool("zelta_wait", "{}");
    if (ui.find("OK##keptnotes", r)) {
        ASSERT_TRUE(ui.clickIn("Notes##keptnotes", "OK##keptnotes")) << ui.last;
    }

    // The Height grid on the far cloud: refused before it runs, naming the distance and the answer that serves.
    test::callAssistantTool("zelta_run_tool", R"({"tool":"height_grid"})");
    const std::string status = test::callAssistantTool("zelta_state", "{}").get("status").asString();
    EXPECT_EQ(status.rfind("Height grid: 'tile.las' reaches ", 0), 0u) << status;
    EXPECT_NE(status.find(" mi from the first cloud's origin"), std::string::npos) << status;
    EXPECT_NE(status.find("then Apply shift"), std::string::npos) << status;

    // Save Point Cloud of the far cloud (selected as it landed).
    int rect[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui.pipe, "Point cloud edit", "Save Point Cloud...", rect)) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Save Point Cloud..."));
    const auto saved = dir / "tile_saved.las";
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, saved.string(), "Save##fd_ok")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] Cloud saved as tile_saved.las.", landed)) << app.stderrText();
    EXPECT_EQ(test::octfiles::lasPointsInHundredths(saved), source) << "every point as the source file has it";
    std::ifstream prj(std::filesystem::path(saved).replace_extension(".prj"));
    const std::string wkt((std::istreambuf_iterator<char>(prj)), std::istreambuf_iterator<char>());
    EXPECT_NE(wkt.find("UTM zone 10N"), std::string::npos) << "the source's system beside it: " << wkt;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
