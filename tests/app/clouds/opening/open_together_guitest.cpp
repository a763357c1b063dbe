// A PLY picked together with a far text cloud in the real window opens both, every time: ten picks in one
// program, each answering the questions as they come (the text cloud's layout, the far clouds' shift, the
// question that opens several clouds, the far cloud's precision note). A question that took another's place, or
// one answered by the key that answered the one before it, would leave one of the two unopened.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/clouds/opening/pick_files.h"
#include "app/terrain_ply.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// 400 points of a 10 x 10 m patch in survey coordinates, far from the PLY near the origin.
void writeFarTextCloud(const fs::path& path)
{
    std::ofstream out(path);
    for (int i = 0; i < 400; ++i)
        out << 500000.0 + (i % 20) * 0.5 << ' ' << 5000000.0 + (i / 20) * 0.5 << ' ' << 120.0 + (i % 7) * 0.1 << '\n';
}

TEST(OpenTogetherGui, APlyAndAFarTextCloudPickedTogetherBothOpenEveryTime)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    // The questions, in no fixed order: whichever shows is answered.
    const char* const answers[] = {"Import##ascii", "Load as they are##folderask", "Keep coordinates##shb",
                                   "Keep coordinates", "Build octree", "OK##keptnotes"};
    for (int pick = 0; pick < 10; ++pick) {
        const fs::path folder = dir / ("pick" + std::to_string(pick));
        fs::create_directories(folder);
        const fs::path ply = folder / "terrain.ply", text = folder / "terrain.xyz";
        ASSERT_TRUE(test::writeTerrainPly(ply, 2.0, false));
        writeFarTextCloud(text);
        // The dialog starts in the folder of the pick before, which lists the same two names.
        const std::string marker = "listed_" + std::to_string(pick) + ".las";
        std::ofstream(folder / marker) << "not opened";
        const std::size_t from = app.stderrText().size();
        int rect[4];
        if (!test::findShownItem(ui.pipe, "Browse...", rect)) {
            ASSERT_TRUE(ui.click("Open")) << "the Open panel's tab";
        }
        ASSERT_TRUE(test::pickAndLoad(ui, folder, {"terrain.ply", "terrain.xyz"}, pick == 0 ? (dir / "site").string() : "",
                                      marker))
            << "pick " << pick << ": " << ui.last;
        auto landed = [&](const fs::path& p) { return app.stderrText().find("[cloud] " + p.string() + ": Loaded", from) != std::string::npos; };
        // Polls with no question shown. Once both have landed a few quiet polls end the pick: the question a
        // far cloud is offered after its landing comes in the landing frame.
        int quiet = 0;
        auto settled = [&] { return landed(ply) && landed(text) ? quiet >= 5 : quiet >= 400; };
        while (!settled() && !test::pastTestDeadline()) {
            bool asked = false;
            for (const char* answer : answers)
                if (test::findShownItem(ui.pipe, answer, rect)) {
                    // The several files' shift is kept with Escape, as a user dismisses it: the question that
                    // follows it must not take the same key.
                    asked = std::string(answer) == "Keep coordinates##shb" ? test::sendInput(ui.pipe, "key Escape") == 0
                                                                          : test::clickRect(ui.pipe, rect);
                    break;
                }
            quiet = asked ? 0 : quiet + 1;
            test::settleFrames(ui.pipe, 2);
        }
        if (!landed(ply) || !landed(text)) test::screenshot("open_together_missing.png");
        EXPECT_TRUE(landed(ply)) << "pick " << pick << ": the PLY opened\n" << app.stderrText().substr(from);
        ASSERT_TRUE(landed(text)) << "pick " << pick << ": the text cloud opened\n" << app.stderrText().substr(from);
        ASSERT_FALSE(HasFailure());
    }
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
