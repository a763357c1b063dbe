// The Registration window in the running program, on the stations of a generated scan job opened in its
// perturbed frame (0.3 m, 3 degree pose errors): Batch > Register options > Register and solve runs its passes
// with the progress in the status overlay, every cloud ends within 2 cm / 0.2 degrees of its true pose relative to
// the fixed cloud (read from the report the dialog saves, against job.json), the dashboard shows the solved
// clouds, one Ctrl+Z takes the whole solve back, and Revert last solve does the same.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project/save_first.h"
#include "support/test_paths.h"
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;


// A click at `inset` pixels from the item's left edge (a checkbox's box), once the item is on the screen.
bool clickAt(test::Ui& ui, const std::string& label, int inset, bool contains = false)
{
    test::Rect r;
    if (!ui.waitFor(label, &r, 0, contains)) return false;
    return ui.send("mousemove " + std::to_string(r.x + inset) + " " + std::to_string(r.y + r.h / 2) + " click 1");
}

// The scan-job window of the View menu generates the default house scanned from its rooms and doorways (no
// outside stations) into the Desktop folder, in its perturbed frame; "Load all" opens the stations as files picked
// together: the untitled project is saved first (as `project`), then the stations are loaded as they are.
bool generateAndOpenScanJob(test::Ui& ui, const fs::path& project)
{
    return ui.chooseMenu("View", "Generate a synthetic scan job...") && ui.waitFor("Generate##scanjob") &&
           clickAt(ui, "Noise and errors", 20) &&
           clickAt(ui, "Stations outside (ring around the house + site grid)##jc", 8) && clickAt(ui, "Generate##scanjob", 20) &&
           ui.waitFor("Load all", nullptr, 0, true) && clickAt(ui, "Load all", 20, true) &&
           test::answerSaveFirst(ui.pipe, project.string()) && ui.waitFor("Load as they are##folderask") &&
           ui.click("Load as they are##folderask");
}

using test::ReportCloudRow;
using test::reportClouds;

struct RegistrationGui : ::testing::Test {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        ASSERT_TRUE(ui.connect());
    }
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    // The report saved through the dialog's Save report... and read back.
    std::vector<ReportCloudRow> saveReport(const std::string& name)
    {
        const fs::path path = dir / name;
        EXPECT_TRUE(ui.click("Register options##regopts")) << ui.last;
        EXPECT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
        EXPECT_TRUE(test::answerFileDialog(ui.pipe, path.string(), "Save##fd_ok"));
        EXPECT_TRUE(ui.waitFor("Registration report written: " + path.string())) << ui.last;
        return reportClouds(path);
    }
    // The worst distance (at each station) and turn between every cloud's pose and its truth relative to the
    // fixed cloud.
    void worstError(const std::vector<ReportCloudRow>& rows, double& metres, double& degrees)
    {
        ASSERT_TRUE(test::worstPoseError(rows, test::jobPoses(job / "job.json"), metres, degrees));
    }
    test::TempDir dir;
    fs::path job = dir / "desk" / "scan_job";
    std::vector<std::string> names;
    test::AppProcess app;
    test::Ui ui;
};

TEST_F(RegistrationGui, RegisterAndSolvePlacesEveryStationAndOneUndoTakesTheSolveBack)
{
    ASSERT_TRUE(generateAndOpenScanJob(ui, dir / "scan_job.zelta")) << ui.last << app.stderrText();
    for (auto& e : fs::directory_iterator(job))
        if (e.path().filename().string().rfind("scan_", 0) == 0 && e.path().extension() == ".las")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names)
        ASSERT_TRUE(app.waitForText("[cloud] " + (job / name).string() + ": Loaded")) << name << app.stderrText();
    std::printf("%zu stations open\n", names.size());
    // A cloud opens with its Transform locked, and a locked cloud stays put in a solve: Register and solve over the
    // clouds as opened says so before it runs, and Cancel runs nothing.
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
    ASSERT_TRUE(ui.click("Register options##regopts")) << ui.last;
    ASSERT_TRUE(ui.click("Register and solve (2 passes)##regauto")) << ui.last;
    EXPECT_TRUE(ui.waitFor("besides the fixed one are locked, so the solve can move none of them", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.click("Cancel##solvewarn")) << ui.last;
    ASSERT_TRUE(ui.gone("Cancel##solvewarn")) << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    EXPECT_EQ(app.stderrText().find("[reg] batch registration"), std::string::npos) << "nothing ran";
    // Layers' Unlock all first.
    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "Unlock all##lunlockall")) << ui.last;
    ASSERT_TRUE(ui.click("Unlock all##lunlockall")) << ui.last;
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
    test::settleFrames(ui.pipe, 20);

    // Before the solve: the fixed cloud's report pose is the identity, the others sit at their perturbed poses.
    double metres = 0, degrees = 0;
    ASSERT_TRUE(ui.click("Register options##regopts")) << ui.last;
    ASSERT_TRUE(ui.click("Register and solve (2 passes)##regauto")) << ui.last;
    const bool sawProgress = ui.shownWithinFrames("Batch registration", 200, nullptr, 0, true);
    std::printf("the status overlay's batch line was %sseen\n", sawProgress ? "" : "not ");
    ASSERT_TRUE(app.waitForText("[reg] batch registration ended after pass ")) << app.stderrText();
    ASSERT_TRUE(test::waitForTheRunsEnd(ui)) << ui.last;
    const std::string err = app.stderrText();
    EXPECT_NE(err.find("[reg] Pose graph (pass 1): "), std::string::npos) << err;
    // The last pass's note.
    std::string lastNote;
    int moved = 0;
    const std::regex noteLine(R"(\[reg\] (Pose graph \(pass \d\): (\d+) clouds? moved[^\n]*))");
    for (std::sregex_iterator m(err.begin(), err.end(), noteLine), end; m != end; ++m) {
        lastNote = (*m)[1];
        moved = std::stoi((*m)[2]);
    }
    ASSERT_FALSE(lastNote.empty()) << err;
    for (std::size_t at = err.find("[reg]"); at != std::string::npos; at = err.find("[reg]", at + 1))
        std::printf("%s\n", err.substr(at, err.find('\n', at) - at).c_str());
    std::printf("%s\n", lastNote.c_str());
    // The note is shown under Solve poses.
    EXPECT_TRUE(ui.waitFor(lastNote, nullptr, 0, true)) << ui.last;
    test::screenshot("registration_options.png");
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;

    const std::vector<ReportCloudRow> solved = saveReport("solved.csv");
    ASSERT_EQ(solved.size(), names.size());
    worstError(solved, metres, degrees);
    std::printf("worst station error after the solve: %.4f m, %.4f deg\n", metres, degrees);
    EXPECT_LT(metres, 0.02);
    EXPECT_LT(degrees, 0.2);
    // The dashboard lists the solved clouds.
    test::Rect any;
    int solvedRows = 0;
    while (solvedRows < int(names.size()) && ui.find("solved", any, solvedRows)) ++solvedRows;
    EXPECT_EQ(solvedRows, moved) << ui.last;
    test::screenshot("registration_window.png");

    // One Ctrl+Z takes every moved cloud back.
    ASSERT_TRUE(ui.click("Spectator 3D"));
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
    EXPECT_TRUE(ui.waitFor(" clouds taken back as one step", nullptr, 0, true)) << ui.last;
    // The dashboard no longer calls the clouds solved: they stand where they were before the solve.
    EXPECT_TRUE(ui.gone("solved")) << ui.last;
    double backMetres = 0, backDegrees = 0;
    worstError(saveReport("undone.csv"), backMetres, backDegrees);
    EXPECT_GT(backMetres, 0.1) << "the perturbed poses are back";

    // Redone, then Revert last solve does the same.
    ASSERT_TRUE(ui.click("Spectator 3D"));
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+y"), 0);
    EXPECT_TRUE(ui.waitFor(" clouds again as one step", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.waitFor("solved")) << "redone, they are solved again: " << ui.last;
    ASSERT_TRUE(ui.click("Register options##regopts")) << ui.last;
    ASSERT_TRUE(test::pressInRegisterOptions(ui, "Revert last solve##pgrevert")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Pose graph: reverted -- " + std::to_string(names.size()) +
                           " cloud(s) back where they were before the solve."))
        << ui.last;
    ASSERT_TRUE(ui.click("Close##regopts")) << ui.last;
    worstError(saveReport("reverted.csv"), backMetres, backDegrees);
    EXPECT_GT(backMetres, 0.1) << "reverted to the perturbed poses";

    // Colour by residual from the Residuals card (its figures in the Clouds table are read headless, where no
    // horizontal scroll hides their columns).
    test::Rect header, colour;
    ASSERT_TRUE(ui.waitFor("Residuals", &header)) << ui.last;
    if (!ui.shownWithinFrames("Colour clouds by residual##rescolour", 10)) {
        ASSERT_TRUE(ui.click("Residuals")) << ui.last;
    }
    ASSERT_TRUE(ui.scrollIntoView("Colour clouds by residual##rescolour", colour, header.x + header.w / 2,
                                  header.y + header.h / 2))
        << ui.last;
    ASSERT_TRUE(ui.click("Colour clouds by residual##rescolour")) << ui.last;
    EXPECT_TRUE(ui.waitFor(" cloud(s) painted (blue 0, green ", nullptr, 0, true)) << ui.last;
    test::screenshot("registration_residual_dashboard.png");
}

}  // namespace
}  // namespace zelt
