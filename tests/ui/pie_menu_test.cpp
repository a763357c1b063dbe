// Pie menus: the direction picks the nearest slot in use, the dead zone picks nothing, and the open/close
// rules of tap-and-click and press-drag-release.
#include "ui/pie_menu.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::ui {
namespace {

ImVec2 towards(float degrees, float length = 100)
{
    const float a = degrees * 3.14159265358979f / 180.0f;
    return ImVec2(length * std::cos(a), length * std::sin(a));
}

TEST(PieHover, NearestSlotInUseAndTiesGoToTheEarlierItem)
{
    const struct {
        ImVec2 d;
        int count, item;
    } cases[] = {
        {towards(270), 8, 3},        // straight up: the fourth item ("Top", "Median point", "Work plane")
        {towards(180), 8, 0},        // left
        {towards(0), 8, 1},          // right
        {towards(45), 8, 7},         // lower right
        {towards(45), 7, 1},         // seven items: the empty lower-right slot goes to the nearer right (earlier)
        {towards(22.5f), 8, 1},      // exactly between right (item 1) and lower right (item 7)
        {towards(247.5f), 8, 3},     // between up (item 3) and upper left (item 4)
        {towards(90, 22), 8, -1},    // inside the 22 px dead zone
        {towards(90, 23), 8, 2},     // just outside it
        {towards(90), 0, -1},        // no items
        {towards(135), 12, 6},       // items beyond the eighth are never shown
    };
    for (const auto& c : cases) EXPECT_EQ(pieHoveredItem(c.d, c.count), c.item) << c.d.x << "," << c.d.y << " of " << c.count;
}

TEST(PieOutcome, ClickOrALateReleaseChoosesEscOrRightClickCloses)
{
    const struct {
        PieInput in;
        PieOutcome out;
    } cases[] = {
        {{false, false, false, true, 0.2}, PieOutcome::StayOpen},  // a tap: waits for the click
        {{false, false, false, true, 0.31}, PieOutcome::Choose},   // held, pointed, released
        {{true, false, false, false, 0.1}, PieOutcome::Choose},
        {{false, true, false, false, 1.0}, PieOutcome::Close},
        {{false, false, true, true, 1.0}, PieOutcome::Close},       // Esc wins over a release in the same frame
        {{true, true, false, false, 1.0}, PieOutcome::Close},
        {{false, false, false, false, 5.0}, PieOutcome::StayOpen},
    };
    for (const auto& c : cases) EXPECT_EQ(int(pieOutcome(c.in)), int(c.out)) << c.in.secondsOpen;
}

}  // namespace
}  // namespace zelt::ui
