#pragma once
// The start the registration window tests share: their clouds saved as a project with each cloud's state line,
// the program started on it, the automation pipe connected and every cloud loaded; the program closed again (its
// question answered) when the test ends.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/clouds/files/state_line.h"
#include "app/panel_driver.h"
#include "app/registration/house_job.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zelt::test {

// A station of the house as a project holds it: unlocked on layer 0, where its file puts it; its scanner's
// position is written beside the file (FILE.station.txt), where the program looks for it.
inline CloudSlot stationSlot(const Station& s)
{
    std::ofstream(s.file + ".station.txt") << s.position[0] << ' ' << s.position[1] << ' ' << s.position[2] << '\n';
    CloudSlot slot;
    slot.sourcePath = s.file;
    slot.locked = false;
    slot.layer = 0;
    return slot;
}

// A button of the Register options dialog, scrolled into view in its body first.
inline bool pressInRegisterOptions(Ui& ui, const std::string& label)
{
    Rect anchor, shown;
    return ui.waitFor("Close##regopts", &anchor) && ui.scrollIntoView(label, shown, anchor.x + 200, anchor.y - 120) &&
           ui.send("mousemove " + shown.centre() + " click 1");
}

// The end of a registration run as the Registration window shows it: Global register, which waits while a search
// or a batch runs, can be pressed again. The passes of a run may end more than once: after a global search's, the
// clouds it could not place for sure are registered again from where the run found them.
inline bool waitForTheRunsEnd(Ui& ui)
{
    Rect r;
    while (!pastTestDeadline()) {
        if (ui.find("Global register##regglobal", r) && r.reply.find("\"disabled\":false") != std::string::npos) return true;
        Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The environment setting that lets the automation hold a stage of a run.
inline constexpr const char* kStageHoldAllowed = "ZELTA_TEST_HOLD_STAGE=1";

// Holds the jobs of the run's stage `stage` (the name the log gives its work) at their start from now until
// releaseStage; false when the program does not honour the hold.
inline bool holdStage(Ui& ui, const std::string& stage)
{
    return ui.ask(R"({"cmd":"hold_stage","stage":")" + stage + "\"}").find("\"ok\":true") != std::string::npos;
}

// Waits until a job of the held stage waits at the hold: the run is then surely still going, and stays there.
inline bool waitStageHeld(Ui& ui)
{
    while (!pastTestDeadline()) {
        if (ui.ask(R"({"cmd":"stage_held"})").find("\"waiting\":0}") == std::string::npos &&
            ui.last.find("\"ok\":true") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Lets the held jobs go on; the stage is held no more.
inline bool releaseStage(Ui& ui)
{
    return ui.ask(R"({"cmd":"release_stage"})").find("\"ok\":true") != std::string::npos;
}

struct ProjectWindowTest : ::testing::Test {
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(closeApp(app, true), 0) << app.stderrText();
    }
    // The clouds with their state lines saved as the project dir/NAME, the program started on it and the pipe
    // connected, waiting until every cloud has loaded. Call it under ASSERT_NO_FATAL_FAILURE.
    void openProject(const std::string& name, const std::vector<std::string>& clouds,
                     const std::vector<std::string>& states)
    {
        VrShared scene;
        ProjectSaveInputs in;
        in.projectPath = (dir / name).string();
        in.cloudPaths = &clouds;
        in.cloudStates = &states;
        std::string error;
        ASSERT_TRUE(saveProjectJsonFile(in.projectPath, scene, in, error)) << error;
        ASSERT_TRUE(app.startOnClouds(dir.path(), {in.projectPath}, extraEnv)) << app.stderrText();
        ASSERT_TRUE(ui.connect());
        for (const std::string& f : clouds)
            ASSERT_TRUE(app.waitForText("[cloud] " + f + ": Loaded")) << f << app.stderrText();
    }
    TempDir dir;
    AppProcess app;
    Ui ui;
    std::vector<std::string> extraEnv;  // the program's environment beyond the tests' own
};

}  // namespace zelt::test
