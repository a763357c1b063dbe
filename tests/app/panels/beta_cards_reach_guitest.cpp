// The Beta tools panel in the real 900-px window, its eleven cards open as they start: the panel's own scroll bar,
// dragged once from its top to its foot, brings the last card ("Edge Finder v1") into sight, and the cards come in
// their order; a card folded by a click on its header gives its room to the cards below it.
#include "app/analysis/beta_tools_window.h"
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

const std::vector<std::string> kCards = {"Point size",    "Detect Water",         "Water surface and points",
                                         "Detect Roads",  "Road points (class 11)", "Vegetation Classifier",
                                         "Height grid",   "Contours",             "Water level",
                                         "Buildings",     "Edge Finder v1"};

// The scroll range of the window an item lies in, from its snapshot (0 when it does not scroll).
double scrollRange(const Rect& item)
{
    std::smatch m;
    return std::regex_search(item.reply, m, std::regex(R"re("max_y":(-?[0-9.eE+-]+))re")) ? std::stod(m[1]) : 0;
}

bool inside(const Rect& item, const Rect& panel)
{
    return item.y >= panel.y && item.y + item.h <= panel.y + panel.h;
}

struct BetaCardsReachGui : ::testing::Test {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_TRUE(app.start(dir.path(), {}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        ASSERT_TRUE(ui.connect());
        ASSERT_TRUE(ui.bringPanelToFront("Beta tools", "Density-aware point size", &panel)) << ui.last;
    }
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect panel;
};

TEST_F(BetaCardsReachGui, OneDragOfThePanelsScrollBarBringsTheLastCardIntoSight)
{
    Rect first;
    ASSERT_TRUE(ui.find("Point size", first)) << ui.last;
    const double range = scrollRange(first);
    std::printf("the panel %dx%d scrolls over %.0f px\n", panel.w, panel.h, range);
    ASSERT_GT(range, 0) << "the open cards are taller than the panel: " << ui.last;

    // The bar's grab sits at the top of the panel's right edge; one drag takes it to the foot.
    const int barX = panel.x + panel.w - 5;
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(barX) + " " + std::to_string(panel.y + 12) + " mousedown 1")) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(barX) + " " + std::to_string(panel.y + panel.h / 2) +
                        " mousemove " + std::to_string(barX) + " " + std::to_string(panel.y + panel.h + 200) + " mouseup 1"))
        << ui.last;
    Rect last;
    ASSERT_TRUE(ui.waitFor("Edge Finder v1", &last)) << ui.last;
    EXPECT_TRUE(inside(last, panel)) << "the last card's header is inside the panel: " << ui.last;
}

TEST_F(BetaCardsReachGui, FoldedCardsLeaveEveryCardInSightInItsOrder)
{
    // Each card in sight folded by a click on its header, top to bottom, until the last one shows.
    for (std::size_t i = 0; i < kCards.size(); ++i) {
        Rect header;
        ASSERT_TRUE(test::intoSight(ui, panel, kCards[i], header)) << kCards[i] << ": " << ui.last;
        ASSERT_TRUE(ui.find(kCards[i], header)) << ui.last;
        if (i + 1 < kCards.size()) {
            ASSERT_TRUE(ui.click(kCards[i])) << ui.last;
            test::settleFrames(ui.pipe, 3);
        }
    }
    // All eleven headers now fit the panel at once, in the order the panel gives them.
    int above = -1;
    for (const std::string& card : kCards) {
        Rect header;
        ASSERT_TRUE(test::intoSight(ui, panel, "Point size", header)) << ui.last;
        ASSERT_TRUE(ui.find(card, header)) << card << " is in sight with the others: " << ui.last;
        EXPECT_TRUE(inside(header, panel)) << card << ": " << ui.last;
        EXPECT_GT(header.y, above) << card << " follows the card before it";
        above = header.y;
    }
}

}  // namespace
}  // namespace zelt
