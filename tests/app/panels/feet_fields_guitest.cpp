// The length fields of the Section panel, of Draw / Edit and of the auto plane on a tile that states US survey
// feet, read back through the assistant link: the fields name feet (the auto plane's edge inches) and take the
// number typed in that unit, the Section panel's step says where the slab went in feet, and the assistant's
// answers name the unit.
#include "app/assistant_calls.h"
#include "app/gui_driving.h"
#include "app/notes_notice.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "app/terrace_surface.h"
#include "scene/vr_shared.h"
#include "support/fixture_copy.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// The value the field listed under `label` shows; empty when it is not listed.
std::string fieldValue(const std::string& label)
{
    const JsonValue listed =
        test::callAssistantTool("zelta_ui", R"({"action":"list","filter":")" + label + R"("})");
    for (const JsonValue& control : listed.get("controls").items)
        if (control.get("label").asString() == label) return control.get("value").asString();
    return {};
}

// The program started with the assistant link on `pipe` over a copy of the tile that states US survey feet, its
// cloud drawn; skipped without a display or the tile.
void startOnTheFeetTile(const test::TempDir& dir, test::AppProcess& app, const char* pipe)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    const auto las = test::copiedFixture("outside/4_6_crop.las", dir.path());
    if (las.empty()) GTEST_SKIP() << "the outside tiles are not in " << test::fixturesDir() / "outside";
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv(pipe), {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
}

TEST(FeetFieldsGui, TheSectionAndDrawEditLengthsAreInFeetOnATileInFeet)
{
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_NO_FATAL_FAILURE(startOnTheFeetTile(dir, app, "zeltafeetfields"));
    if (IsSkipped()) return;
    Ui ui;
    ASSERT_TRUE(ui.connect());

    // The Section panel: its step is typed as feet, and a step up says where the slab is in feet.
    ASSERT_TRUE(ui.bringPanelToFront("Section", "Section slab (hide points outside)"));
    ASSERT_TRUE(ui.click("Section slab (hide points outside)"));
    ASSERT_TRUE(ui.waitFor("Up (Ctrl+Up)##secup")) << "the slab's rows show once it is on: " << ui.last;
    Rect relative;
    ASSERT_TRUE(ui.waitFor("Relative to work plane", &relative));
    if (relative.checked()) {
        ASSERT_TRUE(ui.click("Relative to work plane"));
    }
    const JsonValue set = test::callAssistantTool("zelta_ui", R"({"action":"set","label":"Move step","value":2})");
    EXPECT_EQ(set.get("result").asString(), "typed, Enter pressed") << jsonWrite(set);
    EXPECT_EQ(set.get("value").asString(), "2.000 ft") << jsonWrite(set);
    ASSERT_TRUE(ui.click("Up (Ctrl+Up)##secup"));
    Rect status;
    ASSERT_TRUE(ui.waitFor("Section slab: Z from ", &status, 0, true)) << ui.last;
    EXPECT_TRUE(std::regex_search(status.reply, std::regex(R"re(Section slab: Z from -?[0-9.]+ to -?[0-9.]+ ft)re")))
        << status.reply;

    // Draw / Edit: the snap grid's spacing and the weld tolerance name feet.
    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Draw with the mouse"));
    Rect first, weld;
    ASSERT_TRUE(ui.waitFor("Draw with the mouse", &first)) << ui.last;
    ASSERT_TRUE(ui.scrollIntoView("Weld ends", weld, first.x + first.w / 2, first.y + first.h / 2)) << ui.last;
    EXPECT_EQ(fieldValue("Weld tolerance"), "0.050 ft");
    const std::string spacing = fieldValue("Grid spacing");
    EXPECT_EQ(spacing.size() > 3 ? spacing.substr(spacing.size() - 3) : spacing, " ft") << spacing;

    // Point cloud edit: the auto plane's edge is typed and shown in inches.
    ASSERT_TRUE(ui.bringPanelToFront("Point cloud edit", "Save Point Cloud..."));
    Rect save, edge;
    ASSERT_TRUE(ui.waitFor("Save Point Cloud...", &save)) << ui.last;
    ASSERT_TRUE(ui.scrollIntoView("##p_Ignore edge", edge, save.x + save.w / 2, save.y + save.h / 2)) << ui.last;
    const JsonValue typed = test::callAssistantTool("zelta_ui", R"({"action":"set","label":"Ignore edge","value":3})");
    EXPECT_EQ(typed.get("value").asString(), "3.0 in") << jsonWrite(typed);

    // View 3D: the near clip's distance mode is named in feet.
    ASSERT_TRUE(ui.bringPanelToFront("View 3D", "Camera"));
    if (!ui.shownWithinFrames("Orthographic projection", 20)) {
        ASSERT_TRUE(ui.click("Camera"));
    }
    ASSERT_TRUE(ui.waitFor("Orthographic projection")) << ui.last;
    EXPECT_TRUE(ui.shownWithinFrames("ft", 20)) << "the near clip's distance mode: " << ui.last;
    EXPECT_FALSE(ui.shownWithinFrames("m", 5)) << "no mode in metres beside it";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// On the same tile the assistant's answers and a tooltip's fixed length name feet: the state names the project's unit,
// the camera and the command line's answer say their lengths are in feet, and Apply optimised settings' tooltip
// keeps its 0.5 in feet.
TEST(FeetFieldsGui, TheAssistantsAnswersAndATooltipsLengthNameFeetOnATileInFeet)
{
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_NO_FATAL_FAILURE(startOnTheFeetTile(dir, app, "zeltafeetanswers"));
    if (IsSkipped()) return;

    const JsonValue project = test::callAssistantTool("zelta_state", "{}").get("project");
    EXPECT_EQ(project.get("length_unit").asString(), "ft") << jsonWrite(project);
    EXPECT_EQ(project.get("length_unit_name").asString(), "US survey feet") << jsonWrite(project);
    const JsonValue camera = test::callAssistantTool("zelta_view", "{}").get("camera");
    EXPECT_EQ(camera.get("length_unit").asString(), "ft") << jsonWrite(camera);
    EXPECT_EQ(test::callAssistantTool("zelta_command", R"({"cancel":1})").get("length_unit").asString(), "ft");

    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.bringPanelToFront("Surfaces", "Apply optimised settings")) << ui.last;
    Rect apply;
    ASSERT_TRUE(ui.waitFor("Apply optimised settings", &apply)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + apply.centre()), 0);
    EXPECT_TRUE(ui.waitFor("without recovery of rejected cells, Average, 0.5 ft, Adaptive.", nullptr, 0, true))
        << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 5 890"), 0);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A surface's "Convert to point cloud" in a project whose cloud states feet: its Point spacing names feet.
TEST(FeetFieldsGui, ASurfacesPointSpacingIsInFeetInAProjectInFeet)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    const auto las = test::copiedFixture("outside/4_6_crop.las", dir.path());
    if (las.empty()) GTEST_SKIP() << "the outside tiles are not in " << test::fixturesDir() / "outside";
    const auto pack = dir / "terrace.zelta";
    ASSERT_NO_FATAL_FAILURE(test::writeTerracePack(pack, {las.string()}));
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltafeetspacing"))) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect row, menu;
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname"));
    ASSERT_TRUE(ui.waitFor("Terrace", &row, 0, true)) << "the surface is listed: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + row.centre() + " click 3"), 0);
    ASSERT_TRUE(ui.waitFor("Convert to point cloud", &menu)) << "the surface's menu: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + menu.centre()), 0);
    ASSERT_TRUE(ui.waitFor("Point spacing##surfcloudsp")) << ui.last;
    const std::string spacing = fieldValue("Point spacing");
    EXPECT_EQ(spacing.size() > 3 ? spacing.substr(spacing.size() - 3) : spacing, " ft") << spacing;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A project whose cloud states no system reads in metres; when a cloud in international feet joins, the notes say
// that the lengths are now in feet and that typed values keep their numbers, and the Grid spacing typed as 2 m
// reads 2 ft.
TEST(FeetFieldsGui, ACloudInFeetJoiningAMetreProjectSaysTheUnitChangedAndTypedValuesKeepTheirNumbers)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    const auto plain = test::copiedFixture("outside/sample_c.las", dir.path());
    const auto feet = test::copiedFixture("outside/autzen_trim.las", dir.path());
    if (plain.empty() || feet.empty()) GTEST_SKIP() << "the outside tiles are not in " << test::fixturesDir() / "outside";
    const auto pack = dir / "site.zelta";
    VrShared scene;
    ASSERT_EQ(test::writeProjectPack(pack, scene, {plain.string()}), "");
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltaunitturn"))) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Weld ends")) << ui.last;
    const JsonValue typed = test::callAssistantTool("zelta_ui", R"({"action":"set","label":"Grid spacing","value":2})");
    ASSERT_EQ(typed.get("value").asString(), "2.00 m") << jsonWrite(typed);

    const std::size_t from = app.stderrText().size();
    JsonValue opened;
    while (opened.get("result").asString().empty() && !test::pastTestDeadline())
        opened = test::callAssistantTool("zelta_open", R"({"path":")" + feet.string() + R"("})");
    // The questions as they come until the new cloud is saved into the project: its octree is built, and a shift
    // onto the first cloud is declined.
    Rect r;
    while (!test::pastTestDeadline() && app.stderrText().find("[project] Project saved: ", from) == std::string::npos) {
        if (ui.find("Build octree", r)) test::callAssistantTool("zelta_ui", R"({"action":"press","label":"Build octree"})");
        else if (ui.find("Keep coordinates", r))
            test::callAssistantTool("zelta_ui", R"({"action":"press","label":"Keep coordinates"})");
        test::settleFrames(ui.pipe, 2);
    }
    // The save's messages replaced the open report in the status line; the notice holds the sentence.
    const std::string sentence = "The project's lengths are now in international feet (as autzen_trim.las states), "
                                 "no longer in metres: values typed before keep their numbers, which now read in "
                                 "international feet.";
    ASSERT_TRUE(test::notesNoticeHeld(ui, sentence, 20)) << app.stderrText();

    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Weld ends")) << ui.last;
    EXPECT_EQ(fieldValue("Grid spacing"), "2.00 ft");

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
