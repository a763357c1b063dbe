// The cloud point tools in the running program: the Point cloud edit panel's "Select object above ground (O)"
// runs object select on the opened cloud and the status line tells its outcome; with an object found the
// Select points card's delete button counts the points it selected, and with its Shape mode on Subtract the next
// plain click takes them away. The armed auto plane selects the surface under a click in the view and stays
// armed until Esc.
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

TEST(ViewPointToolsGui, ObjectSelectFromThePanelReportsOnTheStatusLine)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "yard.las", 20000));
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "Point cloud edit", "Save Point Cloud...", r));
    const char* const button = "Select object above ground (O)##objsel";
    ASSERT_TRUE(test::scrollToShownItem(ui, button, r[0] + r[2] / 2, r[1] + r[3] / 2, r)) << app.stderrText();

    // The status line is an item labelled with its text: one of object select's own sentences.
    const std::regex outcome(R"re("label":"(Object: (\d+) point\(s\) selected relative to [^"]*|Object select: [^"]*)")re");
    std::smatch m;
    std::string listing;
    for (int attempt = 0; attempt < 3 && m.empty(); ++attempt) {
        ASSERT_TRUE(test::clickShownItem(ui, button));
        for (int i = 0; !test::pastTestDeadline(); ++i) {
            listing = test::askAutomation(ui, R"({"cmd":"list","max":200,"q":"Object"})");
            if (std::regex_search(listing, m, outcome)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_FALSE(m.empty()) << "object select reported: " << listing;
    if (m[2].matched) {
        const std::string count = m[2];
        EXPECT_TRUE(test::waitShownItem(ui, "Delete selected (Del) (" + count + ")##ptdel", r))
            << "the Select points card counts the object: " << m[1];
        // With the card's Shape mode on Subtract a plain click takes the object away again.
        ASSERT_TRUE(test::scrollToShownItem(ui, "##p_Shape mode", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
        ASSERT_TRUE(test::clickShownItem(ui, "##p_Shape mode"));
        ASSERT_TRUE(test::clickShownItem(ui, "Subtract"));
        ASSERT_TRUE(test::scrollToShownItem(ui, button, r[0] + r[2] / 2, r[1] + r[3] / 2, r));
        ASSERT_TRUE(test::clickShownItem(ui, button));
        EXPECT_TRUE(test::waitShownItem(ui, "Delete selected (Del) (0)##ptdel", r)) << "Subtract took the object away";
        ASSERT_TRUE(test::clickShownItem(ui, "##p_Shape mode"));
        ASSERT_TRUE(test::clickShownItem(ui, "Replace"));
        // Back on Replace the object is selected again, as the auto plane below expects.
        test::settleFrames(ui, 10);
        ASSERT_TRUE(test::scrollToShownItem(ui, button, r[0] + r[2] / 2, r[1] + r[3] / 2, r));
        ASSERT_TRUE(test::clickShownItem(ui, button));
        EXPECT_TRUE(test::waitShownItem(ui, "Delete selected (Del) (" + count + ")##ptdel", r)) << "Replace";
    }


    // The auto plane armed from the panel: a click on the cloud in the middle of the view selects the surface
    // there (the plain click replaces the selection), Esc over the view puts the tool away.
    test::DrawnView drawn;
    ASSERT_TRUE(test::drawnView(app.stderrText(), drawn)) << app.stderrText();
    const char* const arm = "Select auto plane##autoplane";
    ASSERT_TRUE(test::scrollToShownItem(ui, arm, r[0] + r[2] / 2, r[1] + r[3] / 2, r));
    ASSERT_TRUE(test::clickShownItem(ui, arm));
    ASSERT_TRUE(test::waitShownItem(ui, "Cancel auto plane (Esc)##autoplane", r)) << "armed";
    const std::regex deleteCount(R"re("label":"Delete selected \(Del\) \((\d+)\)##ptdel")re");
    auto selectedNow = [&] {
        const std::string l = test::askAutomation(ui, R"({"cmd":"list","max":200,"q":"Delete selected"})");
        std::smatch d;
        return std::regex_search(l, d, deleteCount) ? std::stoll(d[1]) : -1ll;
    };
    const std::string centre = std::to_string(drawn.x + drawn.width / 2) + " " + std::to_string(drawn.y + drawn.height / 2);
    long long swept = -1;
    for (int attempt = 0; attempt < 3 && swept <= 0; ++attempt) {
        ASSERT_EQ(test::sendInput(ui, "mousemove " + centre + " click 1"), 0);
        for (int i = 0; (swept = selectedNow()) <= 0 && !test::pastTestDeadline(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(swept, 0) << "the surface under the click is selected";
    EXPECT_TRUE(test::waitShownItem(ui, "Cancel auto plane (Esc)##autoplane", r)) << "the tool stays armed";
    ASSERT_EQ(test::sendInput(ui, "mousemove " + centre + " key Escape"), 0);
    EXPECT_TRUE(test::waitShownItem(ui, arm, r)) << "Esc puts the auto plane away";

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
