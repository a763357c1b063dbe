// The 3D view's selection and crop tools in the running program, driven with the real mouse and keys over a
// cloud opened from the command line, seen from the top in orthographic projection: R paints with the brush,
// X and a box drag select
// points (the status line counts them), Delete removes them from the picture, C and a box drag hide every point
// outside the box, Shift+C brings them back; a right-click on the cloud samples a point for the menu's
// work-plane entries and one on empty background does not, and the rotate tool's centre is picked on the cloud.
#include "app/box_select.h"
#include "app/gui_driving.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

namespace zelt {
namespace {

struct Rect {
    int x0, y0, x1, y1;  // view pixels, ends excluded
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // Pixels that are not the view's background (13, 15, 23).
    bool cloud(int x, int y) const
    {
        const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
        return std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) > 30;
    }
    // Cloud pixels inside the area that no overlay covers (the toolbar at the right, the status strip at the
    // bottom), inside or outside a box.
    std::size_t count(const Rect& box, bool inside) const
    {
        std::size_t n = 0;
        for (int y = 60; y < h - 70; ++y)
            for (int x = 0; x < w - 140; ++x)
                if (box.contains(x, y) == inside && cloud(x, y)) ++n;
        return n;
    }
};

struct ViewUi {
    platform::PipeConnection pipe;
    std::string last;
    int viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    std::filesystem::path folder;

    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool shell(const std::string& xdotool) { return test::sendInput(pipe, xdotool) == 0; }
    bool moveTo(int x, int y)
    {
        const bool ok = shell("mousemove " + std::to_string(viewX + x) + " " + std::to_string(viewY + y));
        settle(2);
        return ok;
    }
    // A key held over a few frames, with the pointer over the view.
    bool key(const std::string& name)
    {
        const bool ok = shell("key " + name);
        settle(3);
        return ok;
    }
    bool clickItem(const std::string& label)
    {
        test::ItemRect r;
        if (!test::findItem(pipe, label, r)) return false;
        const bool ok = test::clickItem(pipe, r);
        settle(3);
        return ok;
    }
    // A left drag between two view pixels.
    bool drag(int fromX, int fromY, int toX, int toY)
    {
        bool ok = moveTo(fromX, fromY) && shell("mousedown 1");
        settle(2);
        for (int i = 1; ok && i <= 6; ++i) ok = moveTo(fromX + (toX - fromX) * i / 6, fromY + (toY - fromY) * i / 6);
        ok = ok && shell("mouseup 1");
        settle(4);
        return ok;
    }
    // The status line, found by a part of its text.
    std::string status(const std::string& part)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
        std::smatch m;
        return std::regex_search(last, m, std::regex(R"re("label":"([^"]*)")re")) ? m[1].str() : std::string();
    }
    // Whether an item whose label holds the text is shown (the tools' prompt line is one).
    bool shown(const std::string& part)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
        return last.find("\"found\":true") != std::string::npos;
    }
    bool shot(Picture& out)
    {
        settle(4);  // the new picture reaches the screen
        const auto file = folder / "view.ppm";
        if (test::runShell("import -window root -crop " + std::to_string(viewW) + "x" + std::to_string(viewH) + "+" +
                           std::to_string(viewX) + "+" + std::to_string(viewY) + " +repage -depth 8 " + file.string()) != 0)
            return false;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> out.w >> out.h >> maxval;
        in.get();
        out.rgb.resize(std::size_t(out.w) * std::size_t(out.h) * 3);
        in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
        return bool(in) && magic == "P6";
    }
    // Whether the view's menu, opened by a right-click at the pixel, offers to match a work plane there.
    bool menuSamplesPoint(int x, int y, bool& sampled)
    {
        if (!moveTo(x, y) || !shell("mousedown 3")) return false;
        settle(2);
        if (!shell("mouseup 3")) return false;
        settle(4);
        bool found = false;
        for (int i = 0; !found && !test::pastTestDeadline(); ++i) {
            last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":"Match work plane here"})");
            found = last.find("\"found\":true") != std::string::npos;
            if (!found) settle(1);
        }
        sampled = last.find("\"disabled\":true") == std::string::npos;
        key("Escape");
        return found;
    }
};

TEST(ViewSelectionToolsGui, BoxSelectsPointsDeleteRemovesThemAndACropBoxHidesThePointsOutside)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ViewUi ui;
    ui.folder = dir.path();
    test::DrawnView drawn;
    ASSERT_TRUE(test::openSampleCloud(app, ui.pipe, dir.path(), dir / "survey.las", 100000, &drawn));
    ui.viewW = drawn.width, ui.viewH = drawn.height, ui.viewX = drawn.x, ui.viewY = drawn.y;
    test::settleFrames(ui.pipe, 30);
    // From the top, orthographic; the studio skin's task bar, which floats over the counted picture, put away.
    ASSERT_TRUE(ui.clickItem("Z axis"));
    ASSERT_TRUE(ui.clickItem("ORTHO"));
    ASSERT_TRUE(ui.clickItem("##tbarx"));
    const int cx = (ui.viewW - 140) / 2, cy = ui.viewH / 2;

    Picture before;
    ASSERT_TRUE(ui.shot(before));
    const Rect selectBox{cx - 120, cy - 80, cx - 20, cy + 20};
    const std::size_t inBoxBefore = before.count(selectBox, true);
    ASSERT_GT(inBoxBefore, 2000u) << "the cloud covers the box";

    // The right-click menu samples the cloud under the cursor: on the cloud, not on the empty corner.
    bool sampled = false;
    ASSERT_TRUE(ui.menuSamplesPoint(cx, cy, sampled)) << ui.last;
    EXPECT_TRUE(sampled) << ui.last;
    ASSERT_TRUE(ui.menuSamplesPoint(60, 80, sampled)) << ui.last;
    EXPECT_FALSE(sampled) << ui.last;

    // R over a cloud whose Transform is locked arms the brush: a stroke selects points and the count shows.
    ASSERT_TRUE(ui.moveTo(cx - 150, cy + 100));
    ASSERT_TRUE(ui.key("r"));
    EXPECT_TRUE(ui.shown("BRUSH SELECT POINTS")) << ui.last;
    ASSERT_TRUE(ui.drag(cx - 150, cy + 100, cx - 60, cy + 100));
    long long brushed = 0;
    const std::string brushStatus = ui.status("brush still armed");
    ASSERT_EQ(std::sscanf(brushStatus.c_str(), "%lld point(s) selected", &brushed), 1) << ui.last;
    EXPECT_GT(brushed, 100);
    EXPECT_TRUE(ui.shown("BRUSH SELECT POINTS")) << "the brush stays armed";
    ASSERT_TRUE(ui.key("Escape"));
    EXPECT_FALSE(ui.shown("BRUSH SELECT POINTS")) << "Esc puts it away";

    // With the Transform unlocked R rotates the cloud, whose centre is picked on the cloud: not on empty
    // background, but on a cloud point away from the pivots.
    ASSERT_TRUE(ui.clickItem("Point cloud edit"));
    ASSERT_TRUE(ui.clickItem("Transform"));
    ASSERT_TRUE(ui.clickItem("Unlock to edit"));
    ASSERT_TRUE(ui.clickItem("Spectator 3D"));  // the view's tab takes the keyboard back from the panel
    ASSERT_TRUE(ui.moveTo(cx - 150, cy + 100));
    ASSERT_TRUE(ui.key("r"));
    EXPECT_NE(ui.status("Rotate cloud: click the centre"), "") << ui.last;
    ASSERT_TRUE(ui.moveTo(60, 80));
    ASSERT_TRUE(ui.shell("click 1"));
    ui.settle(3);
    EXPECT_NE(ui.status("Rotate: no pivot or cloud point under the cursor"), "") << ui.last;
    ASSERT_TRUE(ui.moveTo(cx - 150, cy + 100));
    ASSERT_TRUE(ui.shell("click 1"));
    ui.settle(3);
    EXPECT_NE(ui.status("Rotate about the clicked point"), "") << ui.last;
    ASSERT_TRUE(ui.key("Escape"));
    EXPECT_EQ(ui.status("Rotate: cancelled"), "Rotate: cancelled") << ui.last;

    // X arms the point box; a drag selects the points in it and the status line counts them.
    ASSERT_TRUE(ui.moveTo(cx, cy));
    ASSERT_TRUE(ui.key("x"));
    EXPECT_TRUE(ui.shown("SELECT POINTS BOX  drag")) << ui.last;
    const long long selected = test::boxSelectPoints(ui.pipe, ui.viewX + selectBox.x0, ui.viewY + selectBox.y0,
                                                     ui.viewX + selectBox.x1, ui.viewY + selectBox.y1, 3, &ui.last);
    ASSERT_GE(selected, 0) << "the status line counts the selection: " << ui.last;
    EXPECT_GT(selected, 500);
    EXPECT_LT(selected, 60000) << "only the box's points";

    // Delete takes them out of the picture; the rest stays.
    ASSERT_TRUE(ui.key("Delete"));
    Picture afterDelete;
    ASSERT_TRUE(ui.shot(afterDelete));
    const Rect innerBox{selectBox.x0 + 3, selectBox.y0 + 3, selectBox.x1 - 3, selectBox.y1 - 3};
    EXPECT_LT(afterDelete.count(innerBox, true), inBoxBefore / 10) << "the box is empty after Delete";
    EXPECT_GT(double(afterDelete.count(selectBox, false)), 0.9 * double(before.count(selectBox, false)));

    // C arms the crop box; a drag hides everything outside it.
    const Rect cropBox{cx - 40, cy - 60, cx + 160, cy + 90};
    const std::size_t insideCropBefore = afterDelete.count(cropBox, true);
    ASSERT_GT(insideCropBefore, 2000u);
    ASSERT_TRUE(ui.moveTo(cx, cy));
    ASSERT_TRUE(ui.key("c"));
    EXPECT_TRUE(ui.shown("CROP BOX  drag a rectangle -> hide points OUTSIDE")) << ui.last;
    ASSERT_TRUE(ui.drag(cropBox.x0, cropBox.y0, cropBox.x1, cropBox.y1));
    EXPECT_TRUE(app.waitForText("[crop] hid ")) << app.stderrText();
    Picture cropped;
    ASSERT_TRUE(ui.shot(cropped));
    const Rect outsideMargin{cropBox.x0 - 4, cropBox.y0 - 4, cropBox.x1 + 4, cropBox.y1 + 4};
    EXPECT_LT(cropped.count(outsideMargin, false), afterDelete.count(outsideMargin, false) / 100 + 20)
        << "nothing shows outside the crop box";
    EXPECT_GT(double(cropped.count(cropBox, true)), 0.8 * double(insideCropBefore)) << "the box keeps its points";

    // Shift+C undoes the crop: the points outside come back.
    ASSERT_TRUE(ui.moveTo(cx, cy));
    ASSERT_TRUE(ui.key("shift+c"));
    Picture undone;
    ASSERT_TRUE(ui.shot(undone));
    EXPECT_GT(double(undone.count(outsideMargin, false)), 0.9 * double(afterDelete.count(outsideMargin, false)));

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
