#pragma once
// The program's notes notice, read and dismissed through the UI automation as a user would.
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace zelt::test {

// The notice shows within `frames` frames and holds `note` among its notes; it is then dismissed with OK.
inline ::testing::AssertionResult notesNoticeHeld(Ui& ui, const std::string& note, int frames)
{
    if (!ui.shownWithinFrames("OK##keptnotes", frames)) return ::testing::AssertionFailure() << "no notes notice: " << ui.last;
    if (ui.ask(R"({"cmd":"find","visible_only":true,"label":")" + note + R"(","window":"Notes##keptnotes"})")
            .find("\"found\":true") == std::string::npos)
        return ::testing::AssertionFailure() << "the notice does not hold \"" << note << "\": " << ui.last;
    if (!ui.clickIn("Notes##keptnotes", "OK##keptnotes") || !ui.gone("OK##keptnotes"))
        return ::testing::AssertionFailure() << "OK did not close the notice: " << ui.last;
    return ::testing::AssertionSuccess();
}

}  // namespace zelt::test
