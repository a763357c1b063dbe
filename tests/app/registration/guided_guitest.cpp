// Guided registration in the running program on four generated stations: Registration > Method "Guided" >
// Start shows the first pair alone from above in Jet and Hot, with its dashed connection (screenshot), Accept and
// next makes a locked bundle and brings the next pair, Undo last accept puts the first pair back with its link
// removed, Refuse and next goes on by the flow, and End gives every cloud its own look back.
#include "app/registration/project_window.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct GuidedGui : test::ProjectWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ScanJobParams params;
        params.roomsX = 2;
        params.roomsY = 2;
        params.stationsDoors = false;
        params.stationsOutside = false;
        params.pointsPerScan = 60000;
        params.writeReference = false;
        params.writeObj = false;
        std::string error;
        std::vector<std::string> written;
        ASSERT_TRUE(writeScanJob(job.string(), params, nullptr, nullptr, &error, &written)) << error;
        for (const std::string& f : written) {
            const fs::path p = job / fs::path(f).filename();
            if (p.extension() == ".las" && p.filename().string().rfind("scan_", 0) == 0) files.push_back(p.string());
        }
        std::sort(files.begin(), files.end());
        ASSERT_GE(files.size(), 4u);
        files.resize(4);
        std::vector<std::string> states;
        for (std::size_t i = 0; i < files.size(); ++i) {
            CloudSlot slot;
            slot.sourcePath = files[i];
            slot.layer = 0;
            states.push_back(cloudStateLine(slot, StateLineInputs{}));
        }
        ASSERT_NO_FATAL_FAILURE(openProject("job.json", files, states));
    }
    static std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }
    // Waits until no alignment runs and the step message holds one of the texts.
    bool judged(const std::vector<std::string>& texts)
    {
        test::Rect r;
        while (!test::pastTestDeadline()) {
            if (!ui.find("Aligning...", r))
                for (const std::string& t : texts)
                    if (ui.find(t, r, 0, true)) return true;
            test::Ui::nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The step message of the pair (reference, moving) once its alignment has answered.
    bool pairJudged(const std::string& reference, const std::string& moving)
    {
        return judged({moving + " onto " + reference + ": ", reference + " and " + moving + ": no match ("});
    }
    fs::path job = dir / "job";
    std::vector<std::string> files;
};

TEST_F(GuidedGui, FourStationsAreJudgedOnePairAtATime)
{
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "##regmethod")) << ui.last;
    ASSERT_TRUE(ui.click("##regmethod")) << ui.last;
    ASSERT_TRUE(ui.clickIn("##Combo_00", "Guided")) << ui.last;
    ASSERT_TRUE(ui.click("Start guided registration##guidedstart")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Round 1 -- pairing by the clock")) << ui.last;
    // The stations carry no scan time: the clock is the order they were opened in.
    const std::string a = nameOf(files[0]), b = nameOf(files[1]), c = nameOf(files[2]), d = nameOf(files[3]);
    ASSERT_TRUE(pairJudged(a, b)) << ui.last << app.stderrText();
    // The pair on show is drawn in the view as a dashed connection with the pose's confidence.
    EXPECT_TRUE(judged({"  (not accepted yet)", "no match"})) << ui.last;
    test::screenshot("guided_first_pair.png");

    // Accept and next: one locked bundle, and the next pair on show.
    ASSERT_TRUE(ui.click("Accept and next##guidedaccept")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Log (1)##guidedlog")) << ui.last;
    ASSERT_TRUE(pairJudged(c, d)) << ui.last << app.stderrText();
    test::screenshot("guided_second_pair.png");

    // Undo last accept: the first pair is back on show, its link removed; only one accept can be undone.
    ASSERT_TRUE(ui.click("Undo last accept##guidedundo")) << ui.last;
    ASSERT_TRUE(ui.waitFor("The last accept is undone: the pair is back on show, its bundle link removed.")) << ui.last;
    test::Rect gone;
    EXPECT_FALSE(ui.shownWithinFrames("Undo last accept##guidedundo", 10, &gone));

    // Refuse and next: the first scan is tried on the next one, then the second; with neither, the next pair.
    ASSERT_TRUE(ui.click("Refuse and next##guidedrefuse")) << ui.last;
    ASSERT_TRUE(judged({c + " onto " + a + ": ", c + " onto " + b + ": ", d + " onto " + c + ": ",
                        c + " and " + d + ": no match ("}))
        << ui.last << app.stderrText();

    ASSERT_TRUE(ui.click("End guided registration##guidedend")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Guided registration ended after round 1 (", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Start guided registration##guidedstart")) << ui.last;
    test::screenshot("guided_ended.png");
}

}  // namespace
}  // namespace zelt
