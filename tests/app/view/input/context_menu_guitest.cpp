// The 3D view's right-click menu in the running program: over a drawn line its line entries are live; "Create
// object from selection..." opens the "Create object" dialog, whose Create groups the selection into an object
// that the status line names and the next menu offers to lock; over a cloud's pivot the cloud entries show,
// "Unlock point cloud" unlocks it and R turns it about that pivot; "Link these clouds" links a duplicate to it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

namespace zelt {
namespace {

struct MenuUi : test::Ui {
    using test::Ui::viewRect;
    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool shell(const std::string& xdotool) { return send(xdotool); }
    // The view image's rectangle on the screen.
    bool viewRect(int r[4])
    {
        last = test::askAutomation(pipe, R"({"cmd":"windows"})");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        for (int i = 0; i < 4; ++i) r[i] = std::stoi(m[i + 1]);
        return r[2] > 0 && r[3] > 0;
    }
    // The first shown item whose label holds the text: its label and whether it is greyed.
    bool item(const std::string& part, std::string* label = nullptr, bool* disabled = nullptr, int rect[4] = nullptr)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
        if (last.find("\"found\":true") == std::string::npos) return false;
        std::smatch m;
        if (label && std::regex_search(last, m, std::regex(R"re("label":"([^"]*)")re"))) *label = m[1].str();
        if (disabled) *disabled = last.find("\"disabled\":true") != std::string::npos;
        if (rect && std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
            for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[i + 1]);
        return true;
    }
    bool waitItem(const std::string& part, int frames = 40)
    {
        for (int i = 0; i < frames; ++i) {
            if (item(part)) return true;
            settle(1);
        }
        return false;
    }
    bool rightClick(int x, int y)
    {
        bool ok = shell("mousemove " + std::to_string(x) + " " + std::to_string(y));
        settle(2);
        ok = ok && shell("mousedown 3");
        settle(2);
        ok = ok && shell("mouseup 3");
        settle(3);
        return ok;
    }
    bool choose(const std::string& part)
    {
        int r[4] = {0, 0, 0, 0};
        if (!item(part, nullptr, nullptr, r) || r[2] == 0) return false;
        bool ok = shell("mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2));
        settle(2);
        ok = ok && shell("click 1");
        settle(3);
        return ok;
    }
    void type(const std::string& text)
    {
        shell("type --delay 60 '" + text + "'");
        settle(3);
    }
    // The view frames on the cloud, so its pivot lies near the middle: right clicks about the middle until the
    // menu shows the entry of a cloud there; `at` is where that click was.
    bool menuOverPivot(const std::string& cloudEntry, int at[2])
    {
        int view[4];
        if (!viewRect(view)) return false;
        const int cx = view[0] + view[2] / 2, cy = view[1] + view[3] / 2;
        for (int ring = 0; ring < 3; ++ring)
            for (int dy = -ring; dy <= ring; ++dy)
                for (int dx = -ring; dx <= ring; ++dx) {
                    if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
                    at[0] = cx + dx * 20, at[1] = cy + dy * 20;
                    if (!rightClick(at[0], at[1]) || !waitItem("Quick select...")) return false;
                    if (item(cloudEntry)) return true;
                    shell("key Escape");
                    settle(2);
                }
        return false;
    }
};

void closeApp(test::AppProcess& app, MenuUi& ui)
{
    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(ViewContextMenuGui, LineEntriesAndCreateObjectFromTheMenu)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltactxmenu")));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    MenuUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(5);
    // Without a cloud the view is a tab behind others: its tab brings it to the front.
    for (int nth = 0; nth < 4; ++nth) {
        const std::string tab = test::askAutomation(
            ui.pipe, R"({"cmd":"find","label":"Spectator 3D","visible_only":true,"nth":)" + std::to_string(nth) + "}");
        std::smatch m;
        if (!std::regex_search(tab, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) break;
        if (std::stoi(m[3]) == 0) continue;
        ASSERT_TRUE(ui.shell("mousemove " + std::to_string(std::stoi(m[1]) + std::stoi(m[3]) / 2) + " " +
                             std::to_string(std::stoi(m[2]) + std::stoi(m[4]) / 2) + " click 1"));
        break;
    }
    ui.settle(3);
    // Two lines through the orbit centre, along Z and along Y: whichever way the camera looks (level, or down
    // from above), one of them runs up the middle of the image. A blank submits like Enter. A key a busy frame
    // lost leaves a line undrawn: Escape ends a LINE left waiting, and the lines not drawn yet are typed again.
    const std::vector<std::vector<const char*>> lines = {{"LINE ", "#0,0,-3 ", "#0,0,3 ", " "},
                                                         {"LINE ", "#0,-3,0 ", "#0,3,0 ", " "}};
    auto drawn = [] { return test::callAssistantTool("zelta_state", "{}").get("drawing").get("entities").number(-1); };
    for (int attempt = 0; attempt < 3 && drawn() != 2; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe) && ui.shell("key Escape"));
        }
        ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe)) << ui.last;
        for (std::size_t k = std::size_t(std::max(0.0, drawn())); k < lines.size(); ++k)
            for (const char* text : lines[k]) ui.type(text);
        for (const int until = test::frameNumber(ui.pipe) + 30;
             drawn() != 2 && test::frameNumber(ui.pipe) < until && !test::pastTestDeadline();)
            ui.settle(2);
    }
    ASSERT_EQ(drawn(), 2) << "both lines are drawn";
    ui.settle(5);
    int view[4];
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    const int cx = view[0] + view[2] / 2, cy = view[1] + view[3] / 2;

    std::string label;
    // Over the line: the line entries are live; nothing is selected, so Create object is greyed.
    ASSERT_TRUE(ui.rightClick(cx, cy - 40));
    ASSERT_TRUE(ui.waitItem("Quick select...")) << ui.last;
    bool disabled = true;
    ASSERT_TRUE(ui.item("Select connected (chain, Shift adds)", nullptr, &disabled)) << ui.last;
    EXPECT_FALSE(disabled) << "a line lies under the click: " << ui.last;
    ASSERT_TRUE(ui.item("Split here", nullptr, &disabled)) << ui.last;
    EXPECT_FALSE(disabled) << ui.last;
    ASSERT_TRUE(ui.item("Create object from selection...", nullptr, &disabled)) << ui.last;
    EXPECT_TRUE(disabled) << "nothing is selected: " << ui.last;
    EXPECT_FALSE(ui.item("Lock object")) << "no object yet: " << ui.last;
    const auto menuShot = dir / "context_menu_line.png";
    ASSERT_EQ(test::runShell("import -window root " + menuShot.string()), 0);
    EXPECT_GT(std::filesystem::file_size(menuShot), 1000u);
    ASSERT_TRUE(ui.shell("key Escape"));
    ui.settle(3);

    // Everything selected, the menu's Create object opens the dialog with a free name; Create makes it.
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    ui.settle(3);
    ASSERT_TRUE(ui.rightClick(cx + 90, cy + 60));
    ASSERT_TRUE(ui.waitItem("Quick select...")) << ui.last;
    ASSERT_TRUE(ui.item("Create object from selection...", nullptr, &disabled)) << ui.last;
    ASSERT_FALSE(disabled) << "two lines are selected: " << ui.last;
    ASSERT_TRUE(ui.choose("Create object from selection..."));
    ASSERT_TRUE(ui.waitItem("Name##objname")) << "the dialog opened: " << ui.last;
    EXPECT_TRUE(ui.item("Cancel")) << ui.last;
    const auto dialogShot = dir / "create_object.png";
    ASSERT_EQ(test::runShell("import -window root " + dialogShot.string()), 0);
    ASSERT_TRUE(ui.choose("Create"));
    ui.settle(4);
    EXPECT_FALSE(ui.item("Name##objname")) << "the dialog closed: " << ui.last;
    ASSERT_TRUE(ui.waitItem("' made -- it is listed under its layer")) << "the status line names the object: " << ui.last;
    ASSERT_TRUE(ui.item("' made -- it is listed under its layer", &label));
    EXPECT_NE(label.find("Object"), std::string::npos) << label;

    // The new object is the selection: the menu now offers its entries, and locking it works.
    ASSERT_TRUE(ui.rightClick(cx + 90, cy + 60));
    ASSERT_TRUE(ui.waitItem("Quick select...")) << ui.last;
    ASSERT_TRUE(ui.item("Create object from selection...", nullptr, &disabled)) << ui.last;
    EXPECT_TRUE(disabled) << "the selection is one object: " << ui.last;
    EXPECT_TRUE(ui.item("Select object 'Object")) << ui.last;
    EXPECT_FALSE(ui.item("Finish editing the object")) << "not inside it yet: " << ui.last;
    // Edit object opens it; the menu then offers to finish, and finishing closes it again.
    ASSERT_TRUE(ui.choose("Edit object 'Object"));
    ui.settle(4);
    ASSERT_TRUE(ui.rightClick(cx + 90, cy + 60));
    ASSERT_TRUE(ui.waitItem("Quick select...")) << ui.last;
    ASSERT_TRUE(ui.item("Finish editing the object")) << "the object is open: " << ui.last;
    ASSERT_TRUE(ui.choose("Finish editing the object"));
    ui.settle(4);
    ASSERT_TRUE(ui.rightClick(cx + 90, cy + 60));
    ASSERT_TRUE(ui.waitItem("Quick select...")) << ui.last;
    EXPECT_FALSE(ui.item("Finish editing the object")) << "out of it again: " << ui.last;
    EXPECT_FALSE(ui.item("is not available in this 3D view yet")) << ui.last;
    ASSERT_TRUE(ui.choose("Lock object"));
    ui.settle(4);
    // A locked object leaves the selection, so the menu finds it under the cursor, on its line.
    ASSERT_TRUE(ui.rightClick(cx, cy - 40));
    ASSERT_TRUE(ui.waitItem("Quick select...")) << ui.last;
    EXPECT_TRUE(ui.item("Unlock object")) << "the object is locked now: " << ui.last;
    ASSERT_TRUE(ui.item("Explode object 'Object", nullptr, &disabled)) << ui.last;
    EXPECT_TRUE(disabled) << "a locked object does not explode: " << ui.last;
    ASSERT_TRUE(ui.shell("key Escape"));
    ui.settle(3);
    closeApp(app, ui);
}

TEST(ViewContextMenuGui, CloudEntriesOverItsPivotUnlockTheCloud)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // A cube of points: the view frames on its middle, where its pivot (the box centre) lies.
    const auto las = dir / "survey.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    MenuUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(10);
    int pivot[2];
    ASSERT_TRUE(ui.menuOverPivot("point cloud 'survey.las'", pivot)) << "the cloud entries show over its pivot: " << ui.last;
    std::string label;
    bool disabled = false;
    EXPECT_TRUE(ui.item("Display only this cloud ('survey.las')")) << ui.last;
    ASSERT_TRUE(ui.item("Link these clouds", nullptr, &disabled)) << ui.last;
    EXPECT_TRUE(disabled) << "no other cloud is selected: " << ui.last;
    ASSERT_TRUE(ui.item("Fine align 0 clouds to 'survey.las'", nullptr, &disabled)) << ui.last;
    EXPECT_TRUE(disabled) << ui.last;
    ASSERT_TRUE(ui.item("point cloud 'survey.las'", &label)) << ui.last;
    EXPECT_EQ(label, "Unlock point cloud 'survey.las'") << "a cloud opens locked";
    ASSERT_TRUE(ui.choose("Unlock point cloud 'survey.las'"));
    ASSERT_TRUE(ui.waitItem("Unlocked survey.las -- its Transform can move again")) << ui.last;

    // R then a click on that pivot turns about it: the cloud lies 1 km and more from the origin, and its pivot
    // is offered where it is drawn (were the cloud's origin left out, the click would take a cloud point).
    ASSERT_TRUE(ui.shell("mousemove " + std::to_string(pivot[0]) + " " + std::to_string(pivot[1]) + " key r"));
    ASSERT_TRUE(ui.waitItem("Rotate cloud: click the centre")) << ui.last;
    ASSERT_TRUE(ui.shell("click 1"));
    ASSERT_TRUE(ui.waitItem("Rotate about the cloud centre: now click where the turn starts")) << ui.last;
    ASSERT_TRUE(ui.shell("key Escape"));
    ASSERT_TRUE(ui.waitItem("Rotate: cancelled")) << ui.last;
    closeApp(app, ui);
}

TEST(ViewContextMenuGui, LinkTheseCloudsJoinsTheSelectedCloudToTheOneUnderThePivot)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    // The command line opens one file: the second cloud is a duplicate, whose pivot sits on the first's.
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    MenuUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(10);
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    test::Rect row;
    ASSERT_TRUE(ui.waitFor("survey.las", &row, 0, true)) << ui.last;
    ASSERT_TRUE(ui.shell("mousemove " + row.centre() + " click 3"));
    ASSERT_TRUE(ui.click("Duplicate")) << ui.last;
    ASSERT_TRUE(ui.waitFor("##rename")) << app.stderrText();
    ui.settle(5);
    ASSERT_TRUE(ui.shell("key Return"));
    // The copy is the selected cloud: its row is clicked.
    ASSERT_TRUE(ui.waitFor("survey.las (copy)", &row, 0, true)) << ui.last;
    ASSERT_TRUE(ui.shell("mousemove " + row.centre() + " click 1"));
    ui.settle(5);

    // Over the shared pivot the menu takes the first cloud (the nearest, the first on a tie) as the target.
    int pivot[2];
    ASSERT_TRUE(ui.menuOverPivot("point cloud 'survey.las'", pivot)) << ui.last;
    bool disabled = true;
    ASSERT_TRUE(ui.item("Link these clouds", nullptr, &disabled)) << ui.last;
    ASSERT_FALSE(disabled) << "the copy is selected: " << ui.last;
    ASSERT_TRUE(ui.choose("Link these clouds"));
    ASSERT_TRUE(ui.waitItem("1 cloud linked to 'survey.las' where they stand (not aligned) -- one locked bundle now"))
        << ui.last;
    // Linked once, linking again links nothing.
    ASSERT_TRUE(ui.menuOverPivot("point cloud 'survey.las'", pivot)) << ui.last;
    ASSERT_TRUE(ui.choose("Link these clouds"));
    ASSERT_TRUE(ui.waitItem("Nothing linked: the selected cloud")) << ui.last;
    closeApp(app, ui);
}

}  // namespace
}  // namespace zelt
