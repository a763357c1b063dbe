#pragma once
// The ring menus of the left thumbstick: which ring is open, the sector under the stick, and what every entry
// does when it is committed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

struct VrSession;

enum class VrRadial : int { None = 0, Tool = 1, Select = 2, Snap = 3, Hud = 4, Extras = 5, Class = 6, Edit = 7 };

struct VrRadialState {
    VrRadial openRadial = VrRadial::None;
    int radialHover = -1;
    double radialClosedAt = -100.0;
    bool snapRadialArmed = true;
    std::vector<std::uint8_t> radialClassCodes;
    std::array<std::uint8_t, 768> radialClassColours{};
    std::vector<std::string> radialClassLabels;
};

// Sectors of a ring (the CLASS ring's offered classes, at least 1).
int radialSectorCount(const VrSession& session, VrRadial ring);
// The sector a stick at (x, y) points to on a ring of n sectors: 0 straight up, clockwise; -1 within 0.4.
int radialSectorOf(float x, float y, int n);
// The tool names the TOOL ring and its toasts use, 0 Line .. 9 Point.
const char* vrToolName(int tool);

// Opens, steers and commits the rings from this frame's buttons (nothing while the hand menu is open).
void runRadialMenus(VrSession& session);
// Opens a ring in place of any open one.
void openRadial(VrSession& session, VrRadial ring);
// Closes the open ring after a commit (the stick keeps off flying for 0.5 s).
void closeRadialAfterCommit(VrSession& session);
// The HUD and EXTRAS entries; also reached from the tool step's actions.
void applyHudEntry(VrSession& session, int sector);
void applyExtrasEntry(VrSession& session, int sector);
// The left stick steers the ring: true while a ring is open and for 0.5 s after the last commit.
bool radialHoldsLeftStick(const VrSession& session);

}  // namespace zelt
