// The alignment queue and its result window in the running program, on three stations of a generated house job
// opened as a project with each station a few centimetres off: Layers' "Fine align 2 clouds to this point cloud"
// queues both, the "Alignment" window's table and summary, Revert puts them back ("Alignment reverted.", no
// bundle), the same again kept with Enter (a bundle of three), and, after Lock all, "Coarse align 1 cloud to this
// point cloud" is refused with "locked -- unlock it first".
#include "app/registration/project_window.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct AlignmentGui : test::ProjectWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        const std::vector<test::Station> all = test::writeHouseJob(dir / "job");
        ASSERT_FALSE(all.empty());
        const std::vector<test::Station> stations = test::stationChain(all, 3);
        ASSERT_EQ(stations.size(), 3u);
        // The project: each station but the first moved by 5 cm and 0.2 degrees, not linked, unlocked.
        std::vector<std::string> paths, states;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const test::Station& s = stations[i];
            CloudSlot slot = test::stationSlot(s);
            if (i > 0) {
                slot.position[0] = i == 1 ? 0.05 : -0.03;
                slot.position[1] = i == 1 ? -0.02 : 0.04;
                slot.rotation[2] = i == 1 ? 0.2 : -0.2;
            }
            paths.push_back(s.file);
            states.push_back(cloudStateLine(slot, StateLineInputs{}));
            names.push_back(fs::path(s.file).filename().string());
        }
        ASSERT_NO_FATAL_FAILURE(openProject("three.json", paths, states));
        ASSERT_TRUE(ui.viewRect(view)) << ui.last;
        ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    }
    // A click on a cloud's row in Layers ("   NAME   0.1 M##cname").
    bool clickRow(const std::string& name, const std::string& how)
    {
        test::Rect row;
        return ui.waitFor("   " + name + "   ", &row, 0, true) && ui.send("mousemove " + row.centre() + " " + how);
    }
    // Layers: the second and third stations picked.
    bool pickTwo() { return clickRow(names[1], "click 1") && clickRow(names[2], "keydown ctrl click 1 keyup ctrl"); }
    // ... and the first one's menu.
    bool openFirstCloudMenu() { return pickTwo() && clickRow(names[0], "click 3"); }
    // The queue's line in the status overlay, when a frame shows it while the jobs run.
    void reportOverlay()
    {
        const bool seen = ui.shownWithinFrames("  (2 of 2)", 400, nullptr, 0, true);
        std::printf("the overlay's \"(2 of 2)\" line was %sseen\n", seen ? "" : "not ");
    }
    std::vector<std::string> names;
    test::Rect view;
};

TEST_F(AlignmentGui, FineAlignFromLayersRevertThenKeepAndACoarseAlignOfALockedCloud)
{
    const std::string summary =
        "2 transforms applied. The aligned clouds are now a bundle with '" + names[0] + "' (Layers panel);";
    ASSERT_TRUE(openFirstCloudMenu()) << ui.last;
    ASSERT_TRUE(ui.click("Fine align 2 clouds to this point cloud")) << ui.last;
    reportOverlay();
    ASSERT_TRUE(ui.waitFor("Keep##alignkeep")) << ui.last << app.stderrText();
    EXPECT_TRUE(ui.waitFor(summary)) << ui.last;
    test::Rect cell;
    EXPECT_TRUE(ui.find("ok", cell, 1)) << "both rows ok";
    test::screenshot("alignment_window.png");
    ASSERT_TRUE(ui.click("Revert##alignrevert")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Alignment reverted.")) << ui.last;
    EXPECT_FALSE(ui.find("Bundle 1  (3 clouds", cell, 0, true)) << "the alignments' links are gone";

    // Again, kept with Enter: the three are one bundle.
    ASSERT_TRUE(openFirstCloudMenu()) << ui.last;
    ASSERT_TRUE(ui.click("Fine align 2 clouds to this point cloud")) << ui.last;
    ASSERT_TRUE(ui.waitFor(summary)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key Return"), 0);
    ASSERT_TRUE(ui.gone("Keep##alignkeep")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Bundle 1  (3 clouds", nullptr, 0, true)) << ui.last;

    // Layers' Lock all, then a coarse alignment of a locked cloud is refused.
    ASSERT_TRUE(ui.click("Lock all##llockall")) << ui.last;
    ASSERT_TRUE(clickRow(names[1], "click 1")) << ui.last;
    ASSERT_TRUE(clickRow(names[0], "click 3")) << ui.last;
    ASSERT_TRUE(ui.click("Coarse align 1 cloud to this point cloud")) << ui.last;
    ASSERT_TRUE(ui.waitFor("locked -- unlock it first")) << ui.last;
    ASSERT_TRUE(ui.click("Keep##alignkeep")) << ui.last;
    EXPECT_TRUE(ui.gone("Keep##alignkeep")) << ui.last;
}

}  // namespace
}  // namespace zelt
