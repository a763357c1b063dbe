// Global register in the running program, on the stations of a generated scan job each written in its scanner's
// own frame (nothing placed): with the clouds still locked the question "Locked clouds" comes first and Cancel
// starts nothing; unlocked, with the growing block ticked, the search runs, lands its note and hands over to the
// passes, and every cloud is placed around the fixed one within 2 cm / 0.2 degrees of its true pose.
#include "app/clouds/state_line.h"
#include "app/panel_driver.h"
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct GlobalGui : test::ProjectWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ScanJobParams params;
        params.pointsPerScan = 100000;
        params.stationsOutside = false;
        params.outputFrame = 1;  // scanner-local
        params.writeReference = false;
        params.writeObj = false;
        std::string error;
        ASSERT_TRUE(writeScanJob(job.string(), params, nullptr, nullptr, &error, &files)) << error;
        std::vector<std::string> paths;
        for (const std::string& f : files) {
            const fs::path p = job / fs::path(f).filename();
            if (p.extension() != ".las" || p.filename().string().rfind("scan_", 0) != 0) continue;
            // The scanner stands at the origin of its own frame.
            std::ofstream(p.string() + ".station.txt") << "0 0 0\n";
            paths.push_back(p.string());
        }
        files = paths;
        ASSERT_GE(files.size(), 10u);
        // Opened as a project: every cloud where its file puts it, locked as a cloud opens.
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

}  // namespace
}  // namespace zelt
