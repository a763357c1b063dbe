// The cloud-file questions in the running program: "Unload cloud?" from the Layers panel's cloud menu (Cancel keeps
// the cloud in the picture, Unload takes it out), the global shift question on a survey in large coordinates (the
// shift applied reloads the cloud and marks it shifted), and the colour scales window opened from the View 3D
// panel's intensity scale; a cloud saved as LAS is reported and then goes by its new file's name; a picked LAS
// without an octree asks "Build octree?" first and is built only on the answer.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project/save_first.h"
#include "cloud/octree/octree_paths.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Image;
using test::Rect;
using test::Ui;

struct Started {
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view, middle;
};

// The program with a sample survey (it lies at about 500 km east, 4,200 km north), its cloud drawn, and the
// Layers panel in front when asked.
bool startWithSurvey(Started& s, bool layersInFront = true)
{
    const auto las = s.dir / "survey.las";
    if (!test::writeSampleLas(las, 100000)) return false;
    if (!s.app.start(s.dir.path(), {}, {las.string()})) return false;
    if (!s.app.waitForText("[view] the cloud is drawn: ") || !s.app.waitForText("[app] first frame presented"))
        return false;
    if (!s.ui.connect()) return false;
    test::settleFrames(s.ui.pipe, 20);
    const std::string windows = test::askAutomation(s.ui.pipe, R"({"cmd":"windows"})");
    std::smatch m;
    if (!std::regex_search(windows, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
    const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
    s.view = {x, y, w, h, {}};
    s.middle = {x + w / 5, y + h / 5, w * 3 / 5, h * 3 / 5, {}};
    if (!layersInFront) return true;
    return s.ui.bringPanelToFront("Layers", "0##lname") && s.ui.waitFor("##cname", nullptr, 0, true);
}

// Right-clicks the survey's row and picks the item of its menu.
bool cloudMenu(Started& s, const std::string& item)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Rect row;
        if (!s.ui.waitFor("##cname", &row, 0, true)) return false;
        if (test::sendInput(s.ui.pipe, "mousemove " + row.centre() + " click 3") != 0) return false;
        if (attempt == 2 ? s.ui.waitFor(item) : s.ui.shownWithinFrames(item, 30)) return s.ui.click(item);
    }
    return false;
}

std::size_t drawnPixels(Started& s, const char* name)
{
    Image shot;
    if (!test::screenshot(s.dir / name, s.middle, shot)) return 0;
    return test::cloudPixels(shot);
}

void quit(Started& s)
{
    s.ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&s.app);
    EXPECT_EQ(s.app.waitForExit(), 0) << s.app.stderrText();
}

TEST(CloudFilesGui, TheUnloadQuestionKeepsTheCloudOnCancelAndUnloadTakesItOutOfThePicture)
{
    ZELT_REQUIRE_DISPLAY();
    Started s;
    ASSERT_TRUE(startWithSurvey(s)) << s.app.stderrText();
    const std::size_t area = std::size_t(s.middle.w) * std::size_t(s.middle.h);
    std::size_t shown = 0;
    for (int i = 0; (shown = drawnPixels(s, "shown.ppm")) <= area / 50 && !test::pastTestDeadline(); ++i) Ui::nudge();
    ASSERT_GT(shown, area / 50) << "the cloud is drawn first";

    ASSERT_TRUE(cloudMenu(s, "Unload")) << s.ui.last;
    Rect cancel;
    ASSERT_TRUE(s.ui.waitFor("Cancel", &cancel)) << "the question is asked: " << s.ui.last;
    EXPECT_EQ(test::screenshot("unload_question.png"), 0);
    ASSERT_TRUE(s.ui.click("Cancel"));
    EXPECT_TRUE(s.ui.gone("Cancel"));
    test::settleFrames(s.ui.pipe, 10);
    EXPECT_GT(drawnPixels(s, "kept.ppm"), area / 50) << "Cancel keeps the cloud in the picture";
    Rect row;
    EXPECT_TRUE(s.ui.find("##cvis", row)) << "and in the list";

    ASSERT_TRUE(cloudMenu(s, "Unload")) << s.ui.last;
    ASSERT_TRUE(s.ui.waitFor("Cancel")) << s.ui.last;
    ASSERT_TRUE(s.ui.click("Unload")) << "the question's own button";
    EXPECT_TRUE(s.ui.gone("Cancel"));
    std::size_t after = area;
    for (int i = 0; (after = drawnPixels(s, "unloaded.ppm")) > shown / 10 && !test::pastTestDeadline(); ++i) Ui::nudge();
    EXPECT_LT(after, shown / 10) << "Unload takes the cloud out of the picture";
    EXPECT_TRUE(s.ui.gone("##cvis")) << "and out of the list";
    quit(s);
}

TEST(CloudFilesGui, AShiftAppliedToASurveyInLargeCoordinatesReloadsItShifted)
{
    ZELT_REQUIRE_DISPLAY();
    Started s;
    ASSERT_TRUE(startWithSurvey(s)) << s.app.stderrText();
    ASSERT_TRUE(cloudMenu(s, "Global shift...")) << s.ui.last;
    Rect apply;
    ASSERT_TRUE(s.ui.waitFor("Apply shift (reloads the cloud)", &apply)) << s.ui.last;
    EXPECT_NE(apply.reply.find("\"disabled\":true"), std::string::npos) << "the shift as it stands: nothing to apply";
    for (const char* field : {"X (m)##shx", "Y (m)##shy", "Z (m)##shz"}) EXPECT_TRUE(s.ui.waitFor(field)) << field;
    EXPECT_EQ(test::screenshot("global_shift_question.png"), 0);

    // A double click makes the field a text field (it takes the keyboard).
    bool typing = false;
    for (int attempt = 0; attempt < 8 && !typing; ++attempt) {
        ASSERT_TRUE(s.ui.click("X (m)##shx", 0, "click --repeat 2 1"));
        for (const int until = test::frameNumber(s.ui.pipe) + 30; !typing && test::frameNumber(s.ui.pipe) < until;)
            typing = s.ui.ask(R"({"cmd":"windows"})").find("\"want_text_input\":true") != std::string::npos;
    }
    ASSERT_TRUE(typing) << s.ui.last;
    // The minus as a key: xdotool would take a typed "-500000" for an option.
    ASSERT_EQ(test::sendInput(s.ui.pipe, "key ctrl+a key minus"), 0);
    ASSERT_TRUE(test::typeLine(s.ui.pipe, "500000"));
    for (int i = 0; i < 20 && s.ui.find("Apply shift (reloads the cloud)", apply) &&
                    apply.reply.find("\"disabled\":true") != std::string::npos;
         ++i)
        Ui::nudge();
    ASSERT_EQ(apply.reply.find("\"disabled\":true"), std::string::npos) << "a new shift can be applied: " << apply.reply;
    ASSERT_TRUE(s.ui.click("Apply shift (reloads the cloud)"));
    EXPECT_TRUE(s.ui.gone("X (m)##shx"));
    // The cloud is read again: a second load of it lands.
    auto loads = [&] {
        const std::string text = s.app.stderrText();
        std::size_t n = 0;
        for (std::size_t at = text.find("survey.las: Loaded "); at != std::string::npos; at = text.find("survey.las: Loaded ", at + 1)) ++n;
        return n;
    };
    while (loads() < 2 && !test::pastTestDeadline()) test::settleFrames(s.ui.pipe, 1);
    ASSERT_EQ(loads(), 2u) << s.app.stderrText();
    test::settleFrames(s.ui.pipe, 10);
    ASSERT_TRUE(cloudMenu(s, "Global shift... (set)")) << "the cloud is marked shifted: " << s.ui.last;
    Rect current;
    ASSERT_TRUE(s.ui.waitFor("Cancel", &current)) << s.ui.last;
    EXPECT_TRUE(s.ui.find("Apply shift (reloads the cloud)", apply));
    EXPECT_NE(apply.reply.find("\"disabled\":true"), std::string::npos) << "the editor starts at the applied shift";
    ASSERT_TRUE(s.ui.click("Cancel"));
    quit(s);
}

TEST(CloudFilesGui, TheColourScalesWindowOpensFromTheIntensityScaleAndAddsAScale)
{
    ZELT_REQUIRE_DISPLAY();
    Started s;
    ASSERT_TRUE(startWithSurvey(s, false)) << s.app.stderrText();
    // A tab click in the first frames after start-up can be taken back by the restored layout.
    int camera[4], tab[4], item[4];
    for (int attempt = 0; attempt < 5 && !test::findShownItem(s.ui.pipe, "Camera", camera); ++attempt) {
        ASSERT_TRUE(test::clickShownItem(s.ui.pipe, "View 3D"));
        test::shownWithinFrames(s.ui.pipe, "Camera", camera, 20);
    }
    ASSERT_TRUE(test::findShownItem(s.ui.pipe, "View 3D", tab));
    ASSERT_TRUE(test::scrollToShownItem(s.ui.pipe, "Colour by intensity", tab[0] + 40, tab[1] + 200, item));
    ASSERT_TRUE(test::clickShownItem(s.ui.pipe, "Colour by intensity"));
    // The selector is the row under the box (a combo box is not listed by its label): its control sits in the
    // property column, right of the box's label. The card grows to it over the next frames.
    int box[4];
    ASSERT_TRUE(test::findShownItem(s.ui.pipe, "Colour by intensity", box));
    for (int i = 0; i < 5; ++i) Ui::nudge();
    const std::string combo = std::to_string(box[0] + 420) + " " + std::to_string(box[1] + box[3] / 2 + box[3] + 4);
    ASSERT_EQ(test::sendInput(s.ui.pipe, "mousemove " + combo + " click 1"), 0);
    Rect r;
    ASSERT_TRUE(s.ui.click("Custom...")) << s.ui.last;
    ASSERT_TRUE(s.ui.waitFor("Use this scale")) << "the window opened: " << s.ui.last;
    for (const char* item : {"New", "Duplicate", "Delete", "Name##scaleName", "Add stop", "Close"})
        EXPECT_TRUE(s.ui.waitFor(item)) << item;
    EXPECT_TRUE(s.ui.find("Custom", r)) << "the list shows the preset the program starts with";
    Rect del;
    ASSERT_TRUE(s.ui.find("Delete", del));
    EXPECT_NE(del.reply.find("\"disabled\":true"), std::string::npos) << "the last scale cannot be deleted";
    ASSERT_TRUE(s.ui.click("New"));
    EXPECT_TRUE(s.ui.waitFor("Scale")) << "the new scale is listed: " << s.ui.last;
    for (int i = 0; s.ui.find("Delete", del) && del.reply.find("\"disabled\":true") != std::string::npos && !test::pastTestDeadline(); ++i)
        Ui::nudge();
    EXPECT_EQ(del.reply.find("\"disabled\":true"), std::string::npos) << "with two scales one can go";
    EXPECT_EQ(test::screenshot("colour_scales_window.png"), 0);
    ASSERT_TRUE(s.ui.click("Use this scale"));
    EXPECT_TRUE(s.ui.gone("Use this scale"));
    quit(s);
}

TEST(CloudFilesGui, ACloudSavedAsLasIsReportedAndTheSessionThenReferencesTheSavedFile)
{
    ZELT_REQUIRE_DISPLAY();
    Started s;
    ASSERT_TRUE(startWithSurvey(s, false)) << s.app.stderrText();
    ASSERT_TRUE(test::clickShownItem(s.ui.pipe, "Point cloud edit"));  // its tab
    ASSERT_TRUE(test::clickShownItem(s.ui.pipe, "Save Point Cloud..."));
    const auto target = s.dir / "kept.las";
    ASSERT_TRUE(test::answerFileDialog(s.ui.pipe, target.string(), "Save##fd_ok")) << s.app.stderrText();
    Rect ok;
    ASSERT_TRUE(s.ui.waitFor("OK", &ok)) << "the saved cloud is reported: " << s.ui.last;
    EXPECT_EQ(test::screenshot("cloud_saved_window.png"), 0);
    ASSERT_TRUE(s.ui.click("OK"));
    EXPECT_TRUE(s.ui.gone("OK"));
    EXPECT_FALSE(s.ui.shownWithinFrames("Rebuild octree", 30)) << "the saved LAS had no octree: nothing to update";
    ASSERT_TRUE(s.ui.bringPanelToFront("Layers", "0##lname"));
    EXPECT_TRUE(s.ui.waitFor("   kept   ", nullptr, 0, true)) << "the cloud is named after its new file: " << s.ui.last;
    quit(s);
}

// A cloud saved as a LAS that already has an octree: "Update octree?" rebuilds it, "Octree updated" says so, and
// the cloud loads again from the new octree.
TEST(CloudFilesGui, ACloudSavedOverALasWithAnOctreeRebuildsItAndReloadsFromIt)
{
    ZELT_REQUIRE_DISPLAY();
    Started s;
    const auto target = s.dir / "kept.las";
    std::filesystem::create_directories(octreePathFor(target));  // an octree of an earlier kept.las
    ASSERT_TRUE(startWithSurvey(s, false)) << s.app.stderrText();
    ASSERT_TRUE(test::clickShownItem(s.ui.pipe, "Point cloud edit"));
    ASSERT_TRUE(test::clickShownItem(s.ui.pipe, "Save Point Cloud..."));
    ASSERT_TRUE(test::answerFileDialog(s.ui.pipe, target.string(), "Save##fd_ok")) << s.app.stderrText();
    ASSERT_TRUE(s.ui.waitFor("OK")) << "the saved cloud is reported: " << s.ui.last;
    ASSERT_TRUE(s.ui.click("OK"));
    ASSERT_TRUE(s.ui.waitFor("Rebuild octree")) << "the old octree no longer matches: " << s.ui.last;
    EXPECT_TRUE(s.ui.waitFor("Keep old octree"));
    EXPECT_EQ(test::screenshot("update_octree_question.png"), 0);
    ASSERT_TRUE(s.ui.click("Rebuild octree"));
    ASSERT_TRUE(s.ui.waitFor("OK")) << "Octree updated: " << s.ui.last;
    const std::string windows = test::askAutomation(s.ui.pipe, R"({"cmd":"windows"})");
    EXPECT_NE(windows.find("\"modal\":{\"name\":\"Octree updated\""), std::string::npos) << windows;
    EXPECT_EQ(test::screenshot("octree_updated.png"), 0);
    ASSERT_TRUE(s.ui.click("OK"));
    ASSERT_TRUE(s.app.waitForText("[cloud] " + target.string() + ": Loaded")) << s.app.stderrText();
    EXPECT_TRUE(std::filesystem::exists(octreePathFor(target) / "hierarchy.bin")) << "the new octree took the folder";
    quit(s);
}

TEST(CloudFilesGui, APickedLasWithoutAnOctreeAsksBeforeItIsBuiltAndCancelBuildsNothing)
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
    auto pickAndLoad = [&] {
        ASSERT_TRUE(test::clickShownItem(ui, "Open"));  // its tab
        ASSERT_TRUE(test::clickShownItem(ui, "Browse..."));
        ASSERT_TRUE(test::answerFileDialog(ui, las.string(), "Open##fd_ok"));
        ASSERT_TRUE(test::clickShownItem(ui, "Load"));
    };
    ASSERT_NO_FATAL_FAILURE(pickAndLoad());
    ASSERT_TRUE(test::answerSaveFirst(ui, (dir / "site").string())) << "a cloud opens into a saved project";
    int r[4];
    ASSERT_TRUE(test::waitShownItem(ui, "Build octree", r)) << "the question is asked";
    EXPECT_TRUE(test::waitShownItem(ui, "Cancel", r));
    ASSERT_TRUE(app.waitForText("[cloud] Build octree? " + las.string() + " -- 0.0 M points -> about 0 MB on disk. Free space there: "))
        << app.stderrText();
    test::settleFrames(ui, 5);  // the screen shows the question's frame by then
    EXPECT_EQ(test::screenshot("build_octree_question.png"), 0);
    ASSERT_TRUE(test::clickShownItem(ui, "Cancel"));
    EXPECT_TRUE(test::waitItemGone(ui, "Build octree")) << "Cancel closes it";
    EXPECT_EQ(app.stderrText().find(": Loaded"), std::string::npos) << "and builds nothing";
    EXPECT_FALSE(std::filesystem::exists(octreePathFor(las) / "metadata.json"));

    ASSERT_NO_FATAL_FAILURE(pickAndLoad());
    ASSERT_TRUE(test::clickShownItem(ui, "Build octree")) << "asked again";
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    EXPECT_FALSE(std::filesystem::exists(octreePathFor(las) / "metadata.json"))
        << "built in the project's work folder, not beside the file";

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
