#pragma once
// The start the cloud panel window tests share: a generated survey opened from the command line, the pipe
// connected once the view has drawn it, and a panel brought up by its tab.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelt::test {

// Writes a survey of `points` points to `las`, starts the program on it (its settings in `settingsDir`) and
// connects `ui` once the view has drawn the cloud and the first frame is shown; `drawn` gets the points drawn and
// the view's rectangle.
inline ::testing::AssertionResult openSampleCloud(AppProcess& app, platform::PipeConnection& ui,
                                                  const std::filesystem::path& settingsDir,
                                                  const std::filesystem::path& las, int points,
                                                  DrawnView* drawn = nullptr,
                                                  std::vector<std::string> extraEnv = {})
{
    if (!writeSampleLas(las, points)) return ::testing::AssertionFailure() << "the sample maker failed: " << las;
    if (!app.startOnClouds(settingsDir, {las.string()}, std::move(extraEnv)))
        return ::testing::AssertionFailure() << "the cloud was not drawn: " << app.stderrText();
    if (drawn && !drawnView(app.stderrText(), *drawn))
        return ::testing::AssertionFailure() << "no view rectangle: " << app.stderrText();
    std::string error;
    if (!platform::connectPipe(links::kAutomationPipeName, 5000, ui, error))
        return ::testing::AssertionFailure() << "no automation pipe: " << error;
    return ::testing::AssertionSuccess();
}

// Clicks a panel's tab until an item of the panel (`shows`) is on screen: a busy frame can miss a click.
// `rect` gets that item's rectangle.
inline bool openPanelTab(platform::PipeConnection& ui, const std::string& tab, const std::string& shows, int rect[4])
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!clickShownItem(ui, tab)) return false;
        if (attempt == 2 ? waitShownItem(ui, shows, rect) : shownWithinFrames(ui, shows, rect, 40)) return true;
    }
    return false;
}

// The start of a test of one job of a cloud panel: a generated survey of `points` points opened, the panel brought
// up by its tab until `shows` is on the screen (`rect` gets where), and the frames of its cards' opening animation
// waited out, so that the items stay where the snapshot puts them.
inline ::testing::AssertionResult openSamplePanel(AppProcess& app, platform::PipeConnection& ui,
                                                  const std::filesystem::path& dir, int points, const std::string& tab,
                                                  const std::string& shows, int rect[4])
{
    const ::testing::AssertionResult opened = openSampleCloud(app, ui, dir, dir / "survey.las", points);
    if (!opened) return opened;
    if (!openPanelTab(ui, tab, shows, rect))
        return ::testing::AssertionFailure() << "the " << tab << " panel does not show " << shows;
    settleFrames(ui, 10);
    return ::testing::AssertionSuccess();
}

// Presses a button of the panel and waits until standard error holds `done`, the job's report. The wheel turns at
// (wheelX, wheelY), a point of the panel, until the button is on the screen; the press goes in once the panel has
// settled, and counts once the UI saw it (sendInput), so it is not repeated.
inline ::testing::AssertionResult pressForReport(AppProcess& app, platform::PipeConnection& ui, const std::string& button,
                                                 const std::string& done, int wheelX, int wheelY)
{
    int r[4];
    if (!scrollToShownItem(ui, button, wheelX, wheelY, r)) return ::testing::AssertionFailure() << button << " is not shown";
    settleFrames(ui, 5);
    if (!clickShownItem(ui, button)) return ::testing::AssertionFailure() << button << " is not shown";
    if (!app.waitForText(done)) return ::testing::AssertionFailure() << "no " << done << " in: " << app.stderrText();
    return ::testing::AssertionSuccess();
}

}  // namespace zelt::test
