// One Ctrl+Z after a whole registration run in the running program, on a small generated job (two rooms and their
// doorway, few points) opened in its perturbed frame: after Register and solve, and after Global register, every
// cloud is back where it was opened and no row of the report calls a cloud solved or suspect (nothing is known of
// the places they are back at).
#include "app/clouds/files/state_line.h"
#include "app/panel_driver.h"
#include "app/registration/global_run.h"
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct RunUndoGui : test::ProjectWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        std::string error;
        std::vector<std::string> written;
        ASSERT_TRUE(writeScanJob(job.string(), test::smallTwoRoomJob(), nullptr, nullptr, &error, &written)) << error;
        std::vector<std::string> states;
        for (const std::string& f : written) {
            const fs::path p = job / fs::path(f).filename();
            if (p.extension() != ".las" || p.filename().string().rfind("scan_", 0) != 0) continue;
            files.push_back(p.string());
            CloudSlot slot;
            slot.sourcePath = p.string();
            slot.layer = 0;
            states.push_back(cloudStateLine(slot, StateLineInputs{}));
        }
        ASSERT_GE(files.size(), 3u);
        ASSERT_NO_FATAL_FAILURE(openProject("job.json", files, states));
        // Clouds open with their Transform locked.
        ASSERT_TRUE(ui.showFromMenu("View", "Layers", "Unlock all##lunlockall")) << ui.last;
        ASSERT_TRUE(ui.click("Unlock all##lunlockall")) << ui.last;
        ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
    }
    // The Register options dialog (a busy frame can miss the click).
    bool openOptions()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (ui.click("Register options##regopts") && ui.shownWithinFrames("Close##regopts", 60)) return true;
        return false;
    }
    // The report saved through the options dialog's Save report... and read back.
    std::vector<test::ReportCloudRow> saveReport(const std::string& name)
    {
        const fs::path path = dir / name;
        EXPECT_TRUE(openOptions()) << ui.last;
        EXPECT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
        EXPECT_TRUE(test::answerFileDialog(ui.pipe, path.string(), "Save##fd_ok"));
        EXPECT_TRUE(ui.waitFor("Registration report written: " + path.string())) << ui.last;
        if (ui.shownWithinFrames("Close##regopts", 10)) {
            EXPECT_TRUE(ui.click("Close##regopts")) << ui.last;
        }
        return test::reportClouds(path);
    }
    // One Ctrl+Z over the 3D view, then every pose as opened and no cloud solved or suspect.
    void undoOnceAndCompare(const std::vector<test::ReportCloudRow>& opened, const std::string& what)
    {
        const std::vector<test::ReportCloudRow> ran = saveReport(what + "_ran.csv");
        for (const test::ReportCloudRow& r : ran) std::printf("  %s after %s: %s\n", r.file.c_str(), what.c_str(), r.state.c_str());
        ASSERT_TRUE(ui.click("Spectator 3D"));
        ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
        ASSERT_TRUE(ui.waitFor(" clouds taken back as one step", nullptr, 0, true)) << ui.last;
        const std::vector<test::ReportCloudRow> back = saveReport(what + "_undone.csv");
        ASSERT_EQ(back.size(), opened.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_TRUE((back[i].pose - opened[i].pose).cwiseAbs().maxCoeff() < 1e-6)
                << what << ": " << back[i].file << " is not back where it was opened";
            EXPECT_TRUE(back[i].state != "solved" && back[i].state != "suspect")
                << what << ": " << back[i].file << " still " << back[i].state;
        }
    }
    fs::path job = dir / "job";
    std::vector<std::string> files;
};

TEST_F(RunUndoGui, OneUndoTakesRegisterAndSolveAndGlobalRegisterBackWhole)
{
    // Find pairs moves nothing; with pairs the report can be saved: every cloud where it was opened.
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Find pairs##regfind")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Batch registration: ", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    const std::vector<test::ReportCloudRow> opened = saveReport("opened.csv");
    ASSERT_EQ(opened.size(), files.size());

    const std::string ended = "[reg] batch registration ended after pass ";
    std::size_t from = app.stderrText().size();
    ASSERT_TRUE(openOptions()) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) << ui.last;
    ASSERT_TRUE(app.waitForText(ended, from)) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    ASSERT_NO_FATAL_FAILURE(undoOnceAndCompare(opened, "register_and_solve"));

    from = app.stderrText().size();
    ASSERT_TRUE(ui.click("Global register##regglobal")) << ui.last;
    ASSERT_TRUE(app.waitForText(ended, from)) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    ASSERT_NO_FATAL_FAILURE(undoOnceAndCompare(opened, "global_register"));
}

}  // namespace
}  // namespace zelt
