// Global register in the running program, on the stations of a generated scan job each written in its scanner's
// own frame (nothing placed): with the clouds still locked the question "Locked clouds" comes first and Cancel
// starts nothing; unlocked, with the growing block ticked, the search runs, lands its note and hands over to the
// passes, and every cloud is placed around the fixed one within 2 cm / 0.2 degrees of its true pose. On a small
// outdoor job without station records the window goes on drawing while Find pairs reads the scanners.
#include "app/clouds/files/state_line.h"
#include "app/panel_driver.h"
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct GlobalGuiJob : test::ProjectWindowTest {
    // The generated job written and opened as a project: every cloud where its file puts it, locked as a cloud
    // opens; with `scannersAtTheirOrigins` each scanner's record says it stands at the origin of its own frame.
    void openJob(const ScanJobParams& params, bool scannersAtTheirOrigins)
    {
        std::string error;
        ASSERT_TRUE(writeScanJob(job.string(), params, nullptr, nullptr, &error, &files)) << error;
        std::vector<std::string> paths;
        for (const std::string& f : files) {
            const fs::path p = job / fs::path(f).filename();
            if (p.extension() != ".las" || p.filename().string().rfind("scan_", 0) != 0) continue;
            if (scannersAtTheirOrigins) std::ofstream(p.string() + ".station.txt") << "0 0 0\n";
            paths.push_back(p.string());
        }
        files = paths;
        std::vector<std::string> states;
        for (const std::string& f : files) {
            CloudSlot slot;
            slot.sourcePath = f;
            slot.layer = 0;
            states.push_back(cloudStateLine(slot, StateLineInputs{}));
        }
        ASSERT_NO_FATAL_FAILURE(openProject("job.json", files, states));
    }
    // The Register options dialog, from the Registration window (a busy frame can miss the click).
    bool openOptions()
    {
        if (!ui.showFromMenu("View", "Registration", "Register options##regopts")) return false;
        for (int attempt = 0; attempt < 3; ++attempt)
            if (ui.click("Register options##regopts") && ui.shownWithinFrames("Close##regopts", 60)) return true;
        return false;
    }
    fs::path job = dir / "job";
    std::vector<std::string> files;
};

struct GlobalGui : GlobalGuiJob {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ScanJobParams params;
        params.pointsPerScan = 100000;
        params.stationsOutside = false;
        params.outputFrame = 1;  // scanner-local
        params.writeReference = false;
        params.writeObj = false;
        ASSERT_NO_FATAL_FAILURE(openJob(params, true));
        ASSERT_GE(files.size(), 10u);
    }
};

TEST_F(GlobalGui, GlobalRegisterAsksAboutLockedCloudsThenPlacesAJobWrittenInTheScannersOwnFrames)
{
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Global register##regglobal")) << ui.last;
    // Clouds open locked: the question first, and Cancel leaves everything as it was.
    ASSERT_TRUE(ui.click("Global register##regglobal")) << ui.last;
    ASSERT_TRUE(ui.waitFor(std::to_string(files.size()) + " picked clouds are locked.", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.click("Cancel##globalwarn")) << ui.last;
    test::settleFrames(ui.pipe, 5);
    test::Rect gone;
    EXPECT_FALSE(ui.find("Continue##globalwarn", gone));

    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "Unlock all##lunlockall")) << ui.last;
    ASSERT_TRUE(ui.click("Unlock all##lunlockall")) << ui.last;
    // The growing block (off by default) places the job one round at a time from the fixed cloud.
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Growing block (experimental)##regblock")) << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Global register##regglobal")) << ui.last;
    ASSERT_TRUE(ui.click("Global register##regglobal")) << ui.last;
    const bool sawLine = ui.shownWithinFrames("global search: ", 400, nullptr, 0, true);
    std::printf("the overlay's global search line was %sseen\n", sawLine ? "" : "not ");
    ASSERT_TRUE(ui.waitFor("Global search: " + std::to_string(files.size()) + " clouds mapped, ", nullptr, 0, true))
        << ui.last << app.stderrText();
    ASSERT_TRUE(ui.waitFor(", the block placed ", nullptr, 0, true)) << "the growing block ran" << ui.last;
    ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ")) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    const std::string err = app.stderrText();
    for (std::size_t at = err.find("[reg]"); at != std::string::npos; at = err.find("[reg]", at + 1))
        std::printf("%s\n", err.substr(at, err.find('\n', at) - at).c_str());

    const fs::path report = dir / "placed.csv";
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, report.string(), "Save##fd_ok"));
    ASSERT_TRUE(ui.waitFor("Registration report written: " + report.string())) << ui.last;
    const std::vector<test::ReportCloudRow> rows = test::reportClouds(report);
    ASSERT_EQ(rows.size(), files.size());
    const auto truth = test::jobPoses(job / "job.json", true);
    double metres = 0, degrees = 0;
    ASSERT_TRUE(test::worstPoseError(rows, truth, metres, degrees));
    std::printf("worst station error after Global register: %.4f m, %.4f deg\n", metres, degrees);
    // Every cloud within 2 cm / 0.2 degrees of its truth around the fixed one: the block places the house's alike
    // rooms each on its own station, and the passes keep them there.
    EXPECT_LT(metres, 0.02);
    EXPECT_LT(degrees, 0.2);
}

// A small outdoor job in the site's frame without station records: Find pairs reads each scanner from its scan's
// point pattern, and at the press of Global register and again when its search lands the window goes on drawing
// while it does: the status overlay shows the stage in frames the automation pipe reads one after another. The
// search's poses and each pass's are solved on a job of the pool too.
struct OutdoorGlobalGui : GlobalGuiJob {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ScanJobParams params;
        params.pointsPerScan = 60000;
        params.stationsRooms = params.stationsDoors = false;
        params.scanSpacing = 25;
        params.writeReference = false;
        params.writeObj = false;
        ASSERT_NO_FATAL_FAILURE(openJob(params, false));
        ASSERT_GE(files.size(), 3u);
    }
    // Waits until the status overlay shows `stage`, then reads the frame number until a later frame shows it too:
    // the frame it was first seen in and the later one; -1 for a stage that never showed.
    std::pair<int, int> framesShowing(const std::string& stage)
    {
        test::Rect r;
        std::pair<int, int> seen{-1, -1};
        while (!test::pastTestDeadline() && seen.second < 0) {
            const int before = test::frameNumber(ui.pipe);
            if (!ui.find(stage, r, 0, true)) {
                if (seen.first >= 0) break;  // the stage ended before a later frame was read
                continue;
            }
            if (seen.first < 0) seen.first = test::frameNumber(ui.pipe);
            else if (before > seen.first) seen.second = before;
        }
        return seen;
    }
};

TEST_F(OutdoorGlobalGui, TheWindowGoesOnDrawingWhileFindPairsReadsTheScannersAtThePressAndAtTheLanding)
{
    std::printf("%zu stations\n", files.size());
    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "Unlock all##lunlockall")) << ui.last;
    ASSERT_TRUE(ui.click("Unlock all##lunlockall")) << ui.last;
    // One pass, typed into the Passes field (a number box with - and + buttons, found by its id).
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(ui.click("##regpasses", 0, "click 1 key ctrl+a type 1 key Return")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Register and solve (1 pass)##regauto")) << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Global register##regglobal")) << ui.last;
    ASSERT_TRUE(ui.click("Global register##regglobal")) << ui.last;
    const std::string stage = "scanner positions from the scans' patterns: ";
    const std::pair<int, int> atThePress = framesShowing(stage);
    std::printf("at the press the stage showed in frame %d and again in frame %d\n", atThePress.first, atThePress.second);
    EXPECT_GT(atThePress.second, atThePress.first) << "the frames go on while the scanners are read";
    ASSERT_GE(atThePress.first, 0) << app.stderrText();
    // The press's stage over (the search runs), until its landing reads the scanners again.
    for (test::Rect r; ui.find(stage, r, 0, true) && !test::pastTestDeadline();) test::Ui::nudge();
    const std::pair<int, int> atTheLanding = framesShowing(stage);
    std::printf("at the landing the stage showed in frame %d and again in frame %d\n", atTheLanding.first,
                atTheLanding.second);
    EXPECT_GT(atTheLanding.second, atTheLanding.first) << "the frames go on while the scanners are read again";
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    const std::string err = app.stderrText();
    for (std::size_t at = err.find("[reg] Find pairs"); at != std::string::npos; at = err.find("[reg] Find pairs", at + 1))
        std::printf("%s\n", err.substr(at, err.find('\n', at) - at).c_str());
    // The pose graph is solved on a job of the pool as a stage of its own, over frames: at the search's landing
    // and at the end of each pass.
    const std::string solved = "[reg] the pose-graph solve of ";
    int solves = 0;
    for (std::size_t at = err.find(solved); at != std::string::npos; at = err.find(solved, at + 1), ++solves)
        std::printf("%s\n", err.substr(at, err.find('\n', at) - at).c_str());
    EXPECT_GE(solves, 2) << err;
    EXPECT_NE(err.find("[reg] batch registration ended after pass 1\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("[reg] batch registration ended after pass 2\n"), std::string::npos) << "one pass";
}

}  // namespace
}  // namespace zelt
