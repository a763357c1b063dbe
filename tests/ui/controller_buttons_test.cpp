// The controller buttons window: the defaults, which model the placement sliders edit, and the names.
#include "ui/controller_buttons.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(ControllerDefaults, OnlyTheRightControllerIsBoundAndItsMenuStaysFree)
{
    // Each slot starts at 7, a value no expected entry has, so a slot that the reset skipped would
    // fail even where 0 is wanted.
    Bindings tap{}, hold{};
    for (auto& b : tap) b.store(7);
    for (auto& b : hold) b.store(7);
    resetControllerDefaults(tap, hold);
    // The position in each table is the button index. Button 7 takes action 4 on a tap and 20 on a
    // hold, while buttons 0 to 5 and 9 must come back as 0 in both.
    const int wantTap[12] = {0, 0, 0, 0, 0, 0, 1, 4, 15, 0, 11, 10};
    const int wantHold[12] = {0, 0, 0, 0, 0, 0, 0, 20, 18, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(tap[std::size_t(i)].load(), wantTap[i]) << controllerButtonName(i) << " " << i;
        EXPECT_EQ(hold[std::size_t(i)].load(), wantHold[i]) << controllerButtonName(i) << " " << i;
    }
    EXPECT_STREQ(controllerActionName(tap[6].load()), "Place point");
    // Numbers outside the action table on either side, -3 and 21, read as no action.
    EXPECT_STREQ(controllerActionName(-3), "-  none  -");
    EXPECT_STREQ(controllerActionName(21), "-  none  -");
    EXPECT_STREQ(controllerButtonName(4), "X button");
    EXPECT_STREQ(controllerButtonName(10), "A button");
}

TEST(ControllerModel, TheChoiceElseTheDetectedModelElseTheReverb)
{
    // A choice of 0 hands the decision to the detected model. Detected 0 and 7 both end at entry
    // 2, but their notes differ, so the note has to be checked apart from the edited entry.
    const struct {
        int choice, detected, edited;
        const char* note;
    } cases[] = {
        {0, 0, 2, "(none detected yet: HP Reverb G2)"},
        {0, 3, 3, "Meta Quest Touch"},
        {0, 7, 2, "none detected"},
        {3, 0, 3, ""},  // chosen: that model's entry whatever is detected
        {1, 2, 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controllerModelEdited(c.choice, c.detected), c.edited) << c.choice << "/" << c.detected;
        EXPECT_EQ(controllerKindNote(c.choice, c.detected), c.note) << c.choice << "/" << c.detected;
    }
}

}  // namespace
}  // namespace zelt::ui
