// For the window tests that send one burst of input to the X server while the program is held busy on purpose
// (the automation's test-only slow frame), so that the program takes the whole burst in one batch of events, as
// a loaded machine does.
#pragma once

#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelt::test {

// The environment setting that lets the automation hold a frame busy.
inline constexpr const char* kSlowFrameAllowed = "ZELTA_TEST_SLOW_FRAME=1";

// The program started in `dir` with the slow frame allowed, its first frames settled and the automation connected.
inline ::testing::AssertionResult startForBursts(const std::filesystem::path& dir, AppProcess& app, Ui& ui)
{
    if (!app.start(dir, {kSlowFrameAllowed})) return ::testing::AssertionFailure() << "the program did not start";
    if (!app.waitForText("[app] first frame presented")) return ::testing::AssertionFailure() << app.stderrText();
    if (!app.settleFrames()) return ::testing::AssertionFailure() << "its frames did not settle";
    if (!ui.connect()) return ::testing::AssertionFailure() << "the automation did not answer";
    return ::testing::AssertionSuccess();
}

// Holds the program's next frame busy for 2.5 s: it begins before a burst sent right after and lasts well beyond it.
inline ::testing::AssertionResult holdNextFrameBusy(Ui& ui)
{
    if (askAutomation(ui.pipe, R"({"cmd":"slow_frame","ms":2500})").find("\"ok\":true") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program does not honour the test's slow frame";
}

}  // namespace zelt::test
