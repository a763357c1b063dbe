// A face in the Properties panel of the real window: its four edge lines picked with SELECT ALL select the face
// too, its style rows show under the selection's summary, its Fill switch turns the fill off and Ctrl+Z brings
// it back.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A pack with a 2 m square of four lines on layer "0" and the filled face they bound.
void writeFacePack(const std::filesystem::path& pack)
{
    VrShared scene;
    const std::vector<glm::dvec3> corners = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    scene.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        for (const glm::dvec3& c : corners) ids.push_back(d.createPoint(c, "0"));
        for (std::size_t i = 0; i < ids.size(); ++i) d.addLine(ids[i], ids[(i + 1) % ids.size()], "0");
        return true;
    });
    Face face;
    face.vertices = corners;
    face.layer[0] = '0';
    scene.faces.push_back(face);
    const std::vector<std::string> clouds;
    ProjectSaveInputs in;
    in.projectPath = pack.string();
    in.cloudPaths = &clouds;
    PackSaveRequest request;
    request.path = pack.string();
    saveProjectJson(request.document, scene, in);
    PackSaveResult result;
    PackSaveProgress progress;
    ASSERT_TRUE(packSaveWorker(request, result, progress)) << result.error;
}

bool fillShows(Ui& ui, bool on)
{
    Rect fill;
    for (int i = 0; i < 20; ++i) {
        if (ui.find("##ffill", fill) && fill.checked() == on) return true;
        Ui::nudge();
    }
    return false;
}

TEST(FacePropertiesGui, TheFaceOfThePickedLinesHasItsRowsAndFillIsOneUndoStep)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "face.zelta";
    writeFacePack(pack);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[project] " + pack.string() + ": landed", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Ui ui;
    ASSERT_TRUE(ui.connect());
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(ui.pipe, "##cadin", field));
    ASSERT_TRUE(test::clickItem(field));
    for (const char* line : {"SELECT", "ALL", ""}) ASSERT_TRUE(test::typeLine(line));
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##ffill")) << "the face's rows: " << ui.last;
    EXPECT_TRUE(fillShows(ui, true)) << ui.last;
    ASSERT_TRUE(ui.click("##ffill"));
    EXPECT_TRUE(fillShows(ui, false)) << "the fill is off: " << ui.last;
    // No text field holds the keyboard after the check box: Ctrl+Z reaches the program.
    ASSERT_EQ(test::runShell("xdotool keydown ctrl+z sleep 0.2 keyup ctrl+z sleep 0.5"), 0);
    EXPECT_TRUE(fillShows(ui, true)) << "one undo step brings it back: " << ui.last;

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
