#pragma once
// Pie menus: up to eight entries on fixed directions around the point where the opening key went down, chosen
// by the direction of the mouse from that point, either by holding the key, pointing and releasing, or by
// tapping the key and clicking.
#include <imgui.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zelt::ui {

struct PieItem {
    std::string label;
    bool checked = false;
    std::function<void()> action;
};

// Screen angles in degrees (0 right, 90 down), item i on slot i: left, right, down, up, then the diagonals.
inline constexpr std::array<float, 8> kPieSlotAngles = {180, 0, 90, 270, 225, 315, 135, 45};
inline constexpr float kPieDeadZone = 22.0f;    // pixels around the centre that choose nothing
inline constexpr double kPieHoldSeconds = 0.3;  // a release sooner leaves the pie open for a click

// The item the mouse points at from the centre: the nearest slot among the first min(count, 8); an exact tie
// goes to the earlier item. -1 inside the dead zone or without items.
int pieHoveredItem(ImVec2 fromCentre, int itemCount);

struct PieInput {
    bool leftClick = false, rightClick = false, escape = false;
    bool keyReleased = false;  // the opening key went up this frame
    double secondsOpen = 0;
};
enum class PieOutcome { StayOpen, Close, Choose };
// Click chooses; a release after the hold time chooses; Esc or a right click closes without a choice.
PieOutcome pieOutcome(const PieInput& in);

// Draws the pie over the viewport that holds the centre (its title and items), and tells the hovered item.
int drawPieWindow(const char* title, const std::vector<PieItem>& items, ImVec2 centre);

}  // namespace zelt::ui
