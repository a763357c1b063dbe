// The hand menu below the frame loop: its buttons per tab, the saved-plane rows, the pointer and the trigger,
// the pin, the sliders and the ortho toasts; the toast plate.
#include "scene/vr_shared.h"
#include "vr/hand_menu.h"
#include "vr/hand_menu_panel.h"
#include "vr/session_record.h"
#include "vr/tool_actions.h"
#include "vr/toast_line.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace zelt {
namespace {

// Drives the hand menu from its button layout up to full frames in which a simulated right hand
// points and pulls the trigger. The first tests call the layout functions alone; the fixture then
// aims at a button's centre, runs the menu, draws it and shows the ortho toasts, in that order.
// Results are read from the session's panel state and from the shared settings and request lists.
// Labels are compared as a whole list, so a change of order fails too, and order counts because a
// later button wins where two overlap.
std::vector<std::string> labels(const std::vector<VrPanelButton>& buttons)
{
    std::vector<std::string> out;
    for (const VrPanelButton& b : buttons) out.push_back(b.label);
    return out;
}

// Gives a pointer into the caller's vector, or null when the label is absent. The first match
// wins, which matters for labels such as X that can appear more than once.
const VrPanelButton* find(const std::vector<VrPanelButton>& buttons, const std::string& label)
{
    for (const VrPanelButton& b : buttons)
        if (b.label == label) return &b;
    return nullptr;
}

TEST(VrHandMenuButtons, EditsShowOnlyWithLinesSelectedAndDeselectIsLitGreen)
{
    std::vector<VrPanelButton> b;
    buildVrHandMenu(b, true, false, false, 0, false);
    EXPECT_EQ(labels(b), (std::vector<std::string>{"MAIN", "GUIDES", "PLANES", "DEL", "DUPL", "MIRR", "OFFS", "ARRAY",
                                                   "LAYER", "UNDO", "REDO", "ORTHO", "PLANE", "DESEL", "PIN", "HELP",
                                                   "X"}));
    const VrPanelButton* desel = find(b, "DESEL");
    EXPECT_TRUE(desel->lit);
    EXPECT_EQ(std::vector<int>({desel->red, desel->green, desel->blue}), std::vector<int>({40, 130, 70}));
    EXPECT_TRUE(find(b, "MAIN")->lit) << "the open tab is lit";

    // The list is passed again without clearing, and DEL is gone: the builder starts afresh each
    // time.
    buildVrHandMenu(b, false, true, false, 0, true);
    EXPECT_EQ(find(b, "DEL"), nullptr);
    ASSERT_NE(find(b, "SECTION: ON"), nullptr);
    EXPECT_TRUE(find(b, "SECTION: ON")->lit);
    EXPECT_TRUE(find(b, "ORTHO")->lit);
    EXPECT_FALSE(find(b, "DESEL")->lit);

    buildVrHandMenu(b, false, false, false, 1, false);
    EXPECT_EQ(labels(b), (std::vector<std::string>{"MAIN", "GUIDES", "PLANES", "EXTEND", "PARALLEL", "PERP ENDS",
                                                   "CLEAR GUIDES", "PIN", "HELP", "X"}));
    EXPECT_NEAR(find(b, "PERP ENDS")->x1 - find(b, "PERP ENDS")->x0, 0.132f, 1e-6f);
}

TEST(VrHandMenuButtons, EightSavedPlanesGiveSevenRowsWithTheActiveOneLit)
{
    std::vector<VrPanelButton> b;
    appendSavedPlaneRows(b, {"A", "B", "C", "D", "E", "F", "G", "H"}, 2);
    // Seven rows of two buttons each; the eighth plane gets no row.
    ASSERT_EQ(b.size(), 14u);
    for (int i = 0; i < 7; ++i) {
        // Even entries are the name buttons with actions from 120, odd ones the X buttons with
        // actions from 140. The row number is the action minus its base.
        EXPECT_EQ(b[std::size_t(2 * i)].action, 120 + i);
        EXPECT_EQ(b[std::size_t(2 * i + 1)].action, 140 + i);
        EXPECT_EQ(b[std::size_t(2 * i + 1)].label, "X");
        EXPECT_EQ(bool(b[std::size_t(2 * i)].lit), i == 2);
    }
    EXPECT_EQ(b[4].blue, 160);
    // Rows step down by 0.052, so the seventh starts at 0.075 - 0.312 = -0.237.
    EXPECT_NEAR(b[12].y1, 0.075f - 0.052f * 6, 1e-6f);

    // Unlike the menu builder, this function appends, so the old rows have to be cleared first.
    b.clear();
    appendSavedPlaneRows(b, {}, -1);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].label, "(no saved planes)");
    EXPECT_EQ(b[0].action, -1);
}

TEST(VrHandMenuButtons, TheLastButtonHoldingThePointWins)
{
    std::vector<VrPanelButton> b;
    addPanelButton(b, 0, 0, 1, 1, 1, "a", false, 0, 0, 0);
    addPanelButton(b, 0.5f, 0.5f, 2, 2, 2, "b", false, 0, 0, 0);
    // The point lies in both squares, and the one added later is chosen.
    EXPECT_EQ(handMenuButtonAt(b, 0.75f, 0.75f), 1);
    EXPECT_EQ(handMenuButtonAt(b, 0.25f, 0.25f), 0);
    EXPECT_EQ(handMenuButtonAt(b, 1.0f, 1.0f), 1) << "edges belong to the button";
    EXPECT_EQ(handMenuButtonAt(b, 3, 3), -1);
}

struct MenuFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        s.headPos = {0, 1.7f, 0};
        s.handMenuOpen = true;
        buildStrokeFontAtlas(s.textAtlas);
    }
    // Aims the right hand from (0.18, 1.45, -0.4) at panel point (x, y) of the unpinned panel.
    void aim(float x, float y)
    {
        const glm::vec3 hand(0.18f, 1.45f, -0.4f);
        // The panel's centre is 0.6 m ahead of the head and 0.05 m below it. The offsets run along
        // the world's x and y, so aiming is right only while the head faces -z; tests that turn
        // the head turn it back before pressing again.
        const glm::vec3 target = s.headPos + 0.6f * s.headForward - 0.05f * s.headUp + x * glm::vec3(1, 0, 0) +
                                 y * glm::vec3(0, 1, 0);
        const glm::vec3 forward = glm::normalize(target - hand);
        const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
        const glm::vec3 up = glm::cross(right, forward);
        // The third column is -forward because a hand points along its own -z axis.
        s.handPose[1] = glm::mat4(glm::vec4(right, 0), glm::vec4(up, 0), glm::vec4(-forward, 0), glm::vec4(hand, 1));
    }
    void frame(bool trigger)
    {
        s.now += 0.02;
        // Only the present state is set here and the previous one stays as it was, so the menu has
        // to remember by itself that the trigger was already down.
        s.buttons.now.trigger[1] = trigger;
        runHandMenu(s);
        drawHandMenu(s);
        showOrthoToasts(s);
    }
    void press(const std::string& label)
    {
        // One frame with the trigger up rebuilds the buttons for the current tab and ends an
        // earlier press, so the label is looked up in a fresh list.
        frame(false);
        const VrPanelButton* b = find(s.panels.menu.buttons, label);
        ASSERT_NE(b, nullptr) << label;
        aim((b->x0 + b->x1) / 2, (b->y0 + b->y1) / 2);
        // Pointing and pressing fall in the same frame, so the menu has to find the button under
        // the ray before it handles the trigger.
        frame(true);
        frame(false);
    }
};

TEST_F(MenuFixture, APressActsOnceOnItsFirstFrameAndOrthoGoesLocalWorldOff)
{
    frame(false);
    const VrPanelButton* ortho = find(s.panels.menu.buttons, "ORTHO");
    aim((ortho->x0 + ortho->x1) / 2, (ortho->y0 + ortho->y1) / 2);
    frame(false);
    ASSERT_TRUE(s.panels.menu.pointerOnPanel);
    EXPECT_EQ(s.panels.menu.buttons[std::size_t(s.panels.menu.hover)].label, "ORTHO");
    // Ortho has three modes in a ring, so a press counted on each of these four frames would also
    // end at 1; the toast's end time below tells the two cases apart.
    for (int i = 0; i < 4; ++i) frame(true);
    EXPECT_EQ(shared.orthoMode.load(), 1) << "a held trigger presses once";
    EXPECT_EQ(s.hudToast, "Ortho: LOCAL (15 deg angle lock)");
    // The toast lasts 1.8 s from the first held frame, and three more frames of 0.02 s have passed
    // since then.
    EXPECT_NEAR(s.hudToastUntil, s.now + 1.8 - 0.02 * 3, 1e-9);
    frame(false);
    frame(true);
    EXPECT_EQ(shared.orthoMode.load(), 2);
    EXPECT_EQ(s.hudToast, "Ortho: WORLD (axis lock)");
    // Emptied by hand so that a toast shown for the off state could not be mistaken for the one
    // before it.
    s.hudToast.clear();
    frame(false);
    frame(true);
    EXPECT_EQ(shared.orthoMode.load(), 0);
    EXPECT_EQ(s.hudToast, "") << "turning ortho off shows no toast";

    // A press that begins off every button does nothing, and sweeping onto one with the trigger held neither.
    aim(0.0f, 0.18f);
    frame(true);
    aim((ortho->x0 + ortho->x1) / 2, (ortho->y0 + ortho->y1) / 2);
    frame(true);
    EXPECT_EQ(shared.orthoMode.load(), 0);
}

TEST_F(MenuFixture, PinHoldsThePanelWhileTheHeadTurnsAndXClosesTheGuideToo)
{
    press("PLANES");
    EXPECT_EQ(s.panels.menu.tab, 2);
    press("PIN");
    ASSERT_TRUE(s.panels.menu.pinned);
    // A copy of the panel's matrix, compared exactly below: a pinned panel must not move even by
    // rounding.
    const glm::mat4 pinned = s.panels.handMenu;
    s.headOrient = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    s.headForward = s.headOrient * glm::vec3(0, 0, -1);
    frame(false);
    EXPECT_EQ(s.panels.handMenu, pinned);
    // The head faces -z again before the next press, as aim() needs.
    s.headOrient = glm::quat(1, 0, 0, 0);
    s.headForward = {0, 0, -1};
    press("PIN");
    EXPECT_FALSE(s.panels.menu.pinned);
    s.headPos.x = 0.3f;
    frame(false);
    EXPECT_NEAR(s.panels.handMenu[3].x, 0.3f, 1e-5f) << "unpinned, the panel follows the head";
    s.headPos.x = 0;
    press("HELP");
    EXPECT_TRUE(s.guidePanelOpen);
    frame(false);
    // The PLANES tab is still open, but this test saves no planes, so no row adds an X of its own.
    const VrPanelButton* close = find(s.panels.menu.buttons, "X");
    aim((close->x0 + close->x1) / 2, (close->y0 + close->y1) / 2);
    frame(true);
    EXPECT_FALSE(s.handMenuOpen);
    EXPECT_FALSE(s.guidePanelOpen);
    // The press that closed the menu places no point when it is let go; the next one does.
    s.tipWorld[1] = {1, 2, 3};
    // This helper also carries the previous button state forward and runs the button dispatch
    // before the menu, which frame() does not do.
    auto trigger = [&](bool on) {
        s.buttons.prev = s.buttons.now;
        s.buttons.now.trigger[1] = on;
        dispatchButtons(s);
        runHandMenu(s);
    };
    // The trigger is still down from the press that closed the menu, so this first call is a real
    // release, the event that would otherwise place a point.
    trigger(false);
    EXPECT_TRUE(s.snap.placedPoints.empty()) << "the press that closed the menu places nothing";
    trigger(true);
    trigger(false);
    EXPECT_EQ(s.snap.placedPoints.size(), 1u) << "the next press places its point";
}

TEST_F(MenuFixture, GuideCastsSectionAndPlaneRowsPostTheirRequests)
{
    // The label names the present state, so pressing OFF turns the section on and the button is
    // then found under its new name.
    press("SECTION: OFF");
    EXPECT_EQ(shared.sectionEnabled.load(), 1);
    ASSERT_NE(find(s.panels.menu.buttons, "SECTION: ON"), nullptr);
    press("GUIDES");
    press("EXTEND");
    // The request is counted even with no line selected; only the toast tells the user that
    // something is missing.
    EXPECT_EQ(shared.guideCastRequests.load(), 1u);
    EXPECT_EQ(shared.guideCastMode.load(), 0);
    EXPECT_EQ(s.hudToast, "Select lines to cast guides from");
    s.vrLineSel = {0};
    press("PERP ENDS");
    EXPECT_EQ(shared.guideCastMode.load(), 2);
    EXPECT_EQ(s.hudToast, "Guides: perpendicular at ends");
    press("CLEAR GUIDES");
    EXPECT_EQ(shared.clearGuidesRequests.load(), 1u);

    {
        // The block ends the lock before press() runs the menu's frames, which need the plane list
        // for the rows.
        std::lock_guard lock(shared.workPlanesMutex);
        shared.workPlanes.resize(2);
        shared.workPlanes[0].name = "Floor";
        shared.workPlanes[1].name = "Wall";
    }
    press("PLANES");
    press("Wall");
    std::lock_guard lock(shared.savedPlaneRequestMutex);
    ASSERT_EQ(shared.savedPlaneRequests.size(), 1u);
    // Wall is the second saved plane, so its index is 1. The name travels with the index, and
    // remove stays false because the name button was pressed and not the row's X.
    EXPECT_EQ(shared.savedPlaneRequests[0].index, 1);
    EXPECT_EQ(shared.savedPlaneRequests[0].name, "Wall");
    EXPECT_FALSE(shared.savedPlaneRequests[0].remove);
}

TEST_F(MenuFixture, SlidersTakeTheirEndsAndTheSectionRowComesWithTheSection)
{
    frame(false);
    ASSERT_EQ(handMenuSliderRows(s).size(), 4u) << "no SECT row while the section is off";
    EXPECT_FLOAT_EQ(handMenuBottom(4), -0.308f);
    shared.sectionEnabled.store(1);
    s.cloudBoxMin = {0, 0, 1}, s.cloudBoxMax = {0, 0, 1};  // flat along z
    const std::vector<VrSliderRow> rows = handMenuSliderRows(s);
    ASSERT_EQ(rows.size(), 5u);
    // The box has no depth along z, yet the slider keeps a range of 0.01, so its position can
    // still be worked out without dividing by zero.
    EXPECT_FLOAT_EQ(rows[4].maximum, 0.01f);
    s.vrLineSel = {0};
    EXPECT_TRUE(handMenuSliderRows(s).empty()) << "a selected line hides the sliders";
    s.vrLineSel.clear();

    // The track runs from x = -0.13, value 1, to 0.215, value 12. A pointer a little past the
    // right end still gives 12, while one at -0.2 is too far left to take hold and the thickness
    // stays at 5.
    const struct {
        float x, expected;
    } cases[] = {{-0.13f, 1.0f}, {0.215f, 12.0f}, {0.24f, 12.0f}, {-0.2f, 5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Reset for each case, so an untouched slider is told apart from one that was set.
        shared.lineThickness.store(5.0f);
        std::vector<VrSliderRow> r = handMenuSliderRows(s);
        // The pointer state is written directly, which tests the sliders without a hand pose or a
        // ray.
        s.panels.menu.pointerOnPanel = true;
        s.panels.menu.triggerHeld = true;
        s.panels.menu.pointerX = c.x;
        s.panels.menu.pointerY = -0.24f + 0.01f;
        dragHandMenuSliders(s, r);
        EXPECT_FLOAT_EQ(shared.lineThickness.load(), c.expected);
    }
}

TEST_F(MenuFixture, TheRayEndsOnThePanelOrReachesTwoMetresOrFollowsTheReeledOutTip)
{
    VrVertex ray[2];
    aim(0.0f, 0.0f);
    frame(false);
    ASSERT_TRUE(pointerRay(s, ray));
    EXPECT_NEAR(glm::distance(glm::vec3(ray[1].x, ray[1].y, ray[1].z), s.panels.menu.pointerHit), 0.0f, 1e-6f);
    EXPECT_EQ(ray[1].g, 180);
    // Half a turn about y makes the hand point along +z from z = 0, so the end of the ray lies at
    // z = 2.
    s.handPose[1] = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0, 1, 0)), 3.1415927f, glm::vec3(0, 1, 0));
    frame(false);
    ASSERT_TRUE(pointerRay(s, ray));
    EXPECT_FALSE(s.panels.menu.pointerOnPanel);
    EXPECT_NEAR(ray[1].z, 2.0f, 1e-5f) << "pointing away from the panel, the ray runs 2 m";
    s.handMenuOpen = false;
    EXPECT_FALSE(pointerRay(s, ray)) << "no menu and no reach: no ray";
    // With the menu closed, a reach above zero is enough for a ray, and it ends at the position of
    // pointerPose and not at a fixed length.
    s.pointerReach = 0.5f;
    s.pointerPose = glm::translate(glm::mat4(1), glm::vec3(0, 1, -0.5f));
    ASSERT_TRUE(pointerRay(s, ray));
    EXPECT_EQ(ray[1].g, 220);
    EXPECT_FLOAT_EQ(ray[1].z, -0.5f);
    // The reach is still set, so this shows that an untracked hand alone is enough to hide the
    // ray.
    s.handValid[1] = false;
    EXPECT_FALSE(pointerRay(s, ray));
}

TEST(VrToastLine, ATwentyByteToastGetsAPlate0309Wide)
{
    EXPECT_NEAR(2 * toastHalfWidth(20), 0.309f, 1e-6f);
}

}  // namespace
}  // namespace zelt
