// The cloud point tools in the running program: the Point cloud edit panel's "Select object above ground (O)"
// runs object select on the opened cloud and the status line tells its outcome; with an object found the
// Select points card's delete button counts the points it selected, and with its Shape mode on Subtract the next
// plain click takes them away.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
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
    const auto las = dir / "yard.las";
    ASSERT_TRUE(test::writeSampleLas(las, 20000));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    ASSERT_TRUE(test::clickShownItem(ui, "Point cloud edit", 10));  // its tab
    int r[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui, "Save Point Cloud...", r, 10));
    const char* const button = "Select object above ground (O)##objsel";
    ASSERT_TRUE(test::scrollToShownItem(ui, button, r[0] + r[2] / 2, r[1] + r[3] / 2, r)) << app.stderrText();

    // The status line is an item labelled with its text: one of object select's own sentences.
    const std::regex outcome(R"re("label":"(Object: (\d+) point\(s\) selected relative to [^"]*|Object select: [^"]*)")re");
    std::smatch m;
    std::string listing;
    for (int attempt = 0; attempt < 3 && m.empty(); ++attempt) {
        ASSERT_TRUE(test::clickShownItem(ui, button, 10));
        for (int i = 0; i < 30; ++i) {
            listing = test::askAutomation(ui, R"({"cmd":"list","max":200,"q":"Object"})");
            if (std::regex_search(listing, m, outcome)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_FALSE(m.empty()) << "object select reported: " << listing;
    if (m[2].matched) {
        const std::string count = m[2];
        EXPECT_TRUE(test::waitShownItem(ui, "Delete selected (Del) (" + count + ")##ptdel", r, 5))
            << "the Select points card counts the object: " << m[1];
        // With the card's Shape mode on Subtract a plain click takes the object away again.
        ASSERT_TRUE(test::scrollToShownItem(ui, "##p_Shape mode", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
        ASSERT_TRUE(test::clickShownItem(ui, "##p_Shape mode", 5));
        ASSERT_TRUE(test::clickShownItem(ui, "Subtract", 5));
        ASSERT_TRUE(test::scrollToShownItem(ui, button, r[0] + r[2] / 2, r[1] + r[3] / 2, r));
        ASSERT_TRUE(test::clickShownItem(ui, button, 10));
        EXPECT_TRUE(test::waitShownItem(ui, "Delete selected (Del) (0)##ptdel", r, 5)) << "Subtract took the object away";
    }

    ui.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
