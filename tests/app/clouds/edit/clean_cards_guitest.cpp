// The Noise removal card in the running program: on a flat terrain with one point high above it, "Detect noise"
// selects exactly that point and "Delete noise" deletes it as one undoable delete. A Cell size typed past the
// field's top through the assistant is held at the top, and the field's note and the answer say so. A tile that
// states US survey feet makes the card's lengths and its result line say "ft".
#include "app/assistant_calls.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/terrain_ply.h"
#include "support/fixture_copy.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(CloudCleanCardsGui, NoiseCardSelectsTheOutlierAndDeletesIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto ply = dir / "terrain.ply";
    ASSERT_TRUE(test::writeTerrainPly(ply, 1.0, true));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {ply.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Point cloud edit"));  // its tab
    // The card starts closed below the others: the panel is scrolled to its header and it is opened.
    int r[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Colour by classification", r)) << ui.last;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Noise removal", r[0] + r[2] / 2, r[1] + r[3] / 2, r)) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Noise removal"));
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Detect noise##noisedetect", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Detect noise##noisedetect"));
    ASSERT_TRUE(ui.waitFor("Delete noise (Del) (1)##noisedel")) << "the bird alone is selected: " << ui.last;
    const auto shot = test::binaryDir() / "cloud_noise_card.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    // The delete is the view's ordinary one: the selection empties and the Subsample card offers to undo it.
    ASSERT_TRUE(ui.click("Delete noise (Del) (1)##noisedel"));
    EXPECT_TRUE(ui.waitFor("Delete noise (Del) (0)##noisedel")) << ui.last;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Subsample", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Subsample"));
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Undo last delete (Shift+Del) (1)##subundo", r[0] + r[2] / 2,
                                        r[1] + r[3] / 2, r))
        << "one delete batch: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(CloudCleanCardsGui, ACellSizeTypedPastTheTopIsHeldThereAndTheFieldSaysSo)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto ply = dir / "terrain.ply";
    ASSERT_TRUE(test::writeTerrainPly(ply, 1.0, true));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltaheld"), {ply.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Point cloud edit"));  // its tab
    int r[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Colour by classification", r)) << ui.last;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Noise removal", r[0] + r[2] / 2, r[1] + r[3] / 2, r)) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Noise removal"));
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "##p_Cell size", r[0] + r[2] / 2, r[1] + r[3] / 2, r));

    const std::string note = "400 is past the top of this field: held at 100.00 m (it takes 0.05 m to 100.00 m).";
    const struct {
        const char* typed;
        const char* holds;
        bool noted;
    } cases[] = {{"400", "100.00 m", true}, {"2.5", "2.50 m", false}};
    for (const auto& c : cases) {
        const JsonValue set = test::callAssistantTool(
            "zelta_ui", std::string(R"({"action":"set","label":"Cell size","value":)") + c.typed + "}");
        EXPECT_EQ(set.get("result").asString(), "typed, Enter pressed") << jsonWrite(set);
        EXPECT_EQ(set.get("value").asString(), c.holds) << jsonWrite(set);
        // The answer comes once the field has taken the value: the note is drawn by then.
        const JsonValue listed = test::callAssistantTool("zelta_ui", R"({"action":"list","filter":"past the top"})");
        const JsonValue& shown = listed.get("controls").at(std::uint64_t(0)).get("label");
        if (c.noted)
            EXPECT_EQ(shown.asString(), note) << jsonWrite(listed);
        else
            EXPECT_EQ(listed.get("total").number(-1), 0) << "a value inside the range clears the note: " << jsonWrite(listed);
    }

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// The status line's text as the assistant link reads it, once it starts with `start`.
std::string statusStarting(test::Ui& ui, const std::string& start)
{
    std::string status;
    while (!test::pastTestDeadline()) {
        status = test::callAssistantTool("zelta_state", "{}").get("status").asString();
        if (status.rfind(start, 0) == 0) break;
        test::settleFrames(ui.pipe, 2);
    }
    return status;
}

TEST(CloudCleanCardsGui, ATileInFeetShowsTheCardsLengthsAndItsResultInFeet)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    const auto las = test::copiedFixture("outside/4_6_crop.las", dir.path());
    if (las.empty()) GTEST_SKIP() << "the outside tiles are not in " << test::fixturesDir() / "outside";
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltafeet"), {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Point cloud edit"));  // its tab
    int r[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Colour by classification", r)) << ui.last;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Noise removal", r[0] + r[2] / 2, r[1] + r[3] / 2, r)) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Noise removal"));
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "##p_Cell size", r[0] + r[2] / 2, r[1] + r[3] / 2, r));

    // The number typed is taken as feet, the file's own unit: the field holds it and names the unit.
    const JsonValue set =
        test::callAssistantTool("zelta_ui", R"({"action":"set","label":"Cell size","value":6})");
    EXPECT_EQ(set.get("result").asString(), "typed, Enter pressed") << jsonWrite(set);
    EXPECT_EQ(set.get("value").asString(), "6.00 ft") << jsonWrite(set);

    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Detect noise##noisedetect", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Detect noise##noisedetect"));
    const std::string status = statusStarting(ui, "Noise: ");
    EXPECT_NE(status.find(" cells of 6.00 ft, "), std::string::npos) << status;
    EXPECT_EQ(status.find(" m,"), std::string::npos) << status;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
