// The Pair method of the Registration window in the running program, on four stations of a generated scan job
// opened as a project: the first stays as the Reference, the next three are linked into one bundle and all moved
// by the same offset. Method > Pair, the doorway station selected in the Clouds table, Register with its
// progress, "[ ok ]", then Apply to cloud carries the two other members of the bundle along, and one Ctrl+Z takes
// all three back.
#include "app/registration/project_window.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zelt {
namespace {

namespace fs = std::filesystem;

using test::Station;

struct PairGui : test::ProjectWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        const std::vector<Station> all = test::writeHouseJob(dir / "job");
        ASSERT_FALSE(all.empty());
        stations = test::stationChain(all, 4);
        ASSERT_EQ(stations.size(), 4u);
        // The first station where the job put it; the other three 40 cm and 25 cm off, each linked to the next.
        std::vector<std::string> paths, states;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const Station& s = stations[i];
            CloudSlot slot = test::stationSlot(s);
            if (i > 0) {
                slot.position[0] = 0.4;
                slot.position[1] = -0.25;
            }
            StateLineInputs in;
            if (i > 0 && i + 1 < stations.size()) in.links.push_back({stations[i + 1].file, 0.5, 0.01, kIdentityPose});
            paths.push_back(s.file);
            states.push_back(cloudStateLine(slot, in));
        }
        ASSERT_NO_FATAL_FAILURE(openProject("pair.json", paths, states));
    }
    std::vector<Station> stations;
};

TEST_F(PairGui, RegisterAndApplyCarriesTheBundleAndOneUndoTakesAllThreeBack)
{
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "##p_Method")) << ui.last;
    ASSERT_TRUE(ui.click("##p_Method")) << ui.last;
    ASSERT_TRUE(ui.click("Pair")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Register##regpair")) << ui.last;

    // The moving cloud is the selected one: its row of the Clouds table. The Reference is the first cloud.
    const std::string moving = fs::path(stations[1].file).stem().string();
    test::Rect row;
    ASSERT_TRUE(ui.waitFor(moving, &row, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(row.x + 20) + " " + std::to_string(row.y + row.h / 2) + " click 1"));
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(ui.click("Register##regpair")) << ui.last;
    const bool sawProgress = ui.shownWithinFrames("Cancel##regpaircancel", 100);
    std::printf("the pair job's progress was %sseen\n", sawProgress ? "" : "not ");
    ASSERT_TRUE(ui.waitFor("[ ok ]")) << ui.last << app.stderrText();
    test::screenshot("registration_pair.png");

    ASSERT_TRUE(ui.click("Apply to cloud")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Registration applied; 2 bundle members carried along.", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.gone("Apply to cloud"));

    ASSERT_TRUE(ui.click("Spectator 3D"));
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
    EXPECT_TRUE(ui.waitFor("Undo: 3 clouds taken back as one step", nullptr, 0, true)) << ui.last;
}

}  // namespace
}  // namespace zelt
