// Guided registration in the running program on four generated stations (the second opened 10 cm off):
// Registration > Method "Guided" > Start shows the first pair alone from above in Jet and Hot, with its dashed
// connection (screenshot), the Method combo greyed while it runs, Accept and next makes a locked bundle of the pair
// (the dashboard's Bundle column) and brings the next pair, Undo last accept puts the first pair back with its link
// removed, Refuse and next takes the refused pose back (the second station where it was opened, read from the
// registration report afterwards) and goes on by the flow, and End gives every cloud its own look back.
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"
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
            if (i == 1) slot.position[0] = kOpenedOff;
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
    // The poses as a saved registration report holds them (Batch's Register options; the report needs a pair
    // list: Find pairs once).
    std::vector<test::ReportCloudRow> poses(const std::string& name)
    {
        const fs::path path = dir / name;
        EXPECT_TRUE(ui.click("##p_Method")) << ui.last;
        EXPECT_TRUE(ui.clickIn("##Combo_00", "Batch")) << ui.last;
        EXPECT_TRUE(ui.click("Register options##regopts")) << ui.last;
        EXPECT_TRUE(test::pressInRegisterOptions(ui, "Find pairs##regfind")) << ui.last;
        EXPECT_TRUE(ui.waitFor("Batch registration: ", nullptr, 0, true)) << ui.last;
        EXPECT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
        EXPECT_TRUE(test::answerFileDialog(ui.pipe, path.string(), "Save##fd_ok"));
        EXPECT_TRUE(ui.waitFor("Registration report written: " + path.string())) << ui.last;
        return test::reportClouds(path);
    }
    static constexpr double kOpenedOff = 0.1;  // metres along X: the second station's error as opened
    fs::path job = dir / "job";
    std::vector<std::string> files;
};

TEST_F(GuidedGui, FourStationsAreJudgedOnePairAtATime)
{
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "##p_Method")) << ui.last;
    ASSERT_TRUE(ui.click("##p_Method")) << ui.last;
    ASSERT_TRUE(ui.clickIn("##Combo_00", "Guided")) << ui.last;
    ASSERT_TRUE(ui.click("Start guided registration##guidedstart")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Round 1 -- pairing by the clock")) << ui.last;
    // The stations carry no scan time: the clock is the order they were opened in.
    const std::string a = nameOf(files[0]), b = nameOf(files[1]), c = nameOf(files[2]), d = nameOf(files[3]);
    ASSERT_TRUE(pairJudged(a, b)) << ui.last << app.stderrText();
    // The method stays Guided while the run is on: its combo is greyed.
    test::Rect method;
    ASSERT_TRUE(ui.find("##p_Method", method)) << ui.last;
    EXPECT_NE(method.reply.find("\"disabled\":true"), std::string::npos) << method.reply;
    test::Rect bundle;
    EXPECT_FALSE(ui.find("1##bpick", bundle)) << "no bundle before the accept";
    // The pair on show is drawn in the view as a dashed connection with the pose's confidence.
    EXPECT_TRUE(judged({"  (not accepted yet)", "no match"})) << ui.last;
    test::screenshot("guided_first_pair.png");

    // Accept and next: one locked bundle, and the next pair on show.
    ASSERT_TRUE(ui.click("Accept and next##guidedaccept")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Log (1)##guidedlog")) << ui.last;
    // The accepted pair is one bundle of the two (the dashboard's Bundle column), locked in Layers: its clouds
    // move and turn together.
    EXPECT_TRUE(ui.waitFor("1##bpick", nullptr, 1)) << ui.last;
    EXPECT_FALSE(ui.find("1##bpick", bundle, 2)) << ui.last;
    test::Rect lock;
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Bundle 1  (2 clouds", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.waitFor("##block", &lock)) << ui.last;
    EXPECT_TRUE(lock.checked()) << lock.reply;
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Undo last accept##guidedundo")) << ui.last;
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
    // The refused pose was taken back: the second station stands where it was opened, 10 cm off along X.
    const std::vector<test::ReportCloudRow> rows = poses("ended.csv");
    const auto second = std::find_if(rows.begin(), rows.end(), [&](const test::ReportCloudRow& r) { return r.file == b; });
    ASSERT_NE(second, rows.end()) << b;
    EXPECT_NEAR(second->pose(0, 3), kOpenedOff, 1e-6);
    EXPECT_NEAR(second->pose(1, 3), 0, 1e-6);
    EXPECT_NEAR(second->pose(0, 0), 1, 1e-9);
}

}  // namespace
}  // namespace zelt
