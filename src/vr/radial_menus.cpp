/*
 * Turns button edges and the left stick into ring menus and carries out the chosen entry.
 * runRadialMenus first handles presses and releases, which open, swap, close or commit a ring,
 * then finds the sector under the stick for the ring left open. TOOL, EDIT, SELECT and CLASS
 * commit when their button is let go, with the sector found in the previous frame; SNAP, HUD and
 * EXTRAS commit when the stick is pushed far out. Effects go into the session or into shared
 * atomics, where many requests are counters to increment.
 */
#include "vr/radial_menus.h"

#include "scene/vr_shared.h"
#include "vr/poses.h"
#include "vr/session_record.h"
#include "vr/create_face.h"
#include "vr/drawing_tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zelt {
namespace {

constexpr float kTwoPi = 6.28318531f;

void hapticLeft(VrSession& s) { vrHapticPulse(s, 0, 0.4f, 0.03f); }

void closeRadial(VrSession& s)
{
    s.radial.openRadial = VrRadial::None;
    s.radialOpen = false;
}

// The list and its published count change together, so the count does not outlive the selection it
// describes.
void clearVrLineSelection(VrSession& s)
{
    s.vrLineSel.clear();
    s.shared->vrSelectedLineCount.store(0);
}

void applySelectEntry(VrSession& s, int sector)
{
    VrShared& sh = *s.shared;
    std::string toast;
    switch (sector) {
    case 0: sh.ptSelMode.store(0), toast = "Point select: off"; break;
    case 1: case 2: case 3: {
        static const char* names[] = {"SPHERE", "CUBE", "PYRAMID"};
        sh.ptSelMode.store(1);
        sh.ptSelTool.store(0);
        // Sectors 1 to 3 become shapes 0 to 2; radialEntryInForce adds the 1 back to light the
        // chip.
        sh.ptSelShape.store(sector - 1);
        toast = std::string("Point select: ") + names[sector - 1] + " brush";
        break;
    }
    case 4: sh.ptSelMode.store(1), sh.ptSelTool.store(1), toast = "Point select: BOX (drag two corners)"; break;
    case 5: {
        // Flips between adding and removing, and leaves the mode, tool and shape as they are.
        const bool erase = sh.ptSelErase.load() == 0;
        sh.ptSelErase.store(erase ? 1 : 0);
        toast = erase ? "Point select: REMOVE" : "Point select: ADD";
        break;
    }
    case 6: sh.reqDeleteSelectedPoints.fetch_add(1), toast = "Deleting selected points"; break;
    case 7: {
        // Mask, count and generation change under one lock, so a reader holding it cannot meet a
        // cleared mask with the old count. The mask keeps its size.
        std::lock_guard lock(sh.pointSelectionMutex);
        std::fill(sh.pointSelectionMask.begin(), sh.pointSelectionMask.end(), std::uint8_t(0));
        sh.selectedPointCount = 0;
        ++sh.selectionGeneration;
        toast = "Point selection cleared";
        break;
    }
    default: return;
    }
    showToast(s, toast, 1.5);
    hapticLeft(s);
}

// The sector indexes both tables unchecked and must lie in 0 to 5, which the six-sector SNAP ring
// ensures.
void commitSnapSector(VrSession& s, int sector)
{
    VrShared& sh = *s.shared;
    static const int bits[] = {0, 8, 1, 2, 4, 16};
    static const char* names[] = {"", "Cloud", "Vert", "Line", "Mid", "Plane"};
    if (sector == 0) {
        sh.snapMode.store(0);
        showToast(s, "Snap: OFF", 1.2);
    } else {
        // XOR flips one snap and keeps the others: mode 9 with sector 2 (bit 1) becomes 8, so Vert
        // goes off and Cloud stays on.
        const std::int32_t mode = sh.snapMode.load() ^ bits[sector];
        sh.snapMode.store(mode);
        showToast(s, std::string("Snap ") + names[sector] + ((mode & bits[sector]) ? ": ON" : ": OFF"), 1.2);
    }
    vrHapticPulse(s, 0, 0.3f, 0.02f);
}

// Copies codes, colours and names into the session under classMutex, so the ring can be steered
// and drawn later without that lock and keeps its entries while open.
void openClassRing(VrSession& s)
{
    VrShared& sh = *s.shared;
    VrRadialState& r = s.radial;
    {
        std::lock_guard lock(sh.classMutex);
        if (sh.classLegend.empty()) return;
        // At most the first 12 classes of the legend are offered.
        r.radialClassCodes.assign(sh.classLegend.begin(), sh.classLegend.begin() + std::min<std::size_t>(12, sh.classLegend.size()));
        for (std::size_t c = 0; c < 256; ++c)
            for (std::size_t k = 0; k < 3; ++k) r.radialClassColours[c * 3 + k] = sh.classColours[c][k];
        r.radialClassLabels.clear();
        for (std::uint8_t code : r.radialClassCodes) {
            // Cut to 8 characters to fit a chip. An empty name is still pushed, which keeps labels
            // and codes on the same index and lets radialEntryLabel fall back to the short name.
            std::string label = sh.classNames[code].substr(0, 8);
            // toupper is undefined for negative values, hence the cast to unsigned char for bytes
            // above 127.
            for (char& ch : label) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            r.radialClassLabels.push_back(label);
        }
    }
    if (!r.radialClassCodes.empty()) openRadial(s, VrRadial::Class);
}

void commitClassEntry(VrSession& s)
{
    VrShared& sh = *s.shared;
    const VrRadialState& r = s.radial;
    if (r.radialHover < 0 || std::size_t(r.radialHover) >= r.radialClassCodes.size()) return;
    std::int32_t selected;
    {
        // The lock covers just the read of the count; the toast and the request below run without
        // it.
        std::lock_guard lock(sh.pointSelectionMutex);
        selected = sh.selectedPointCount;
    }
    if (selected >= 1) {
        const int code = r.radialClassCodes[std::size_t(r.radialHover)];
        // The code is stored before the counter goes up, so whoever sees the new count also finds
        // the class that belongs to it.
        sh.reqClass.store(code);
        sh.reqClassCounter.fetch_add(1);
        showToast(s, "Set class " + std::to_string(code) + " on selection", 1.5);
        hapticLeft(s);
    } else {
        showToast(s, "Set class: select points first", 1.5);
    }
}

}  // namespace

const char* vrToolName(int tool)
{
    static const char* names[] = {"Line", "Rectangle", "Circle 3pt", "Circle c+r", "Arc",
                                  "Dimension", "Polyline", "Spline", "Move", "Point"};
    return names[std::clamp(tool, 0, 9)];
}

int radialSectorCount(const VrSession& s, VrRadial ring)
{
    switch (ring) {
    case VrRadial::Tool: return 9;
    case VrRadial::Select: return 8;
    case VrRadial::Snap: return 6;
    case VrRadial::Hud: return 7;
    case VrRadial::Extras: return 7;
    case VrRadial::Class: return std::max<int>(1, int(s.radial.radialClassCodes.size()));
    case VrRadial::Edit: return 8;
    default: return 0;
    }
}

// Rounds the angle to the nearest sector. With n = 8 a step is 45 degrees: stick (1, 0) is 90
// degrees, sector 2. Slightly left of up, 350 degrees rounds to 8, and the modulo brings it back
// to 0.
int radialSectorOf(float x, float y, int n)
{
    if (n <= 0 || std::sqrt(x * x + y * y) <= 0.4f) return -1;
    float a = std::atan2(x, y);
    if (a < 0) a += kTwoPi;
    return int(std::lround(a / (kTwoPi / float(n))) % n);
}

void openRadial(VrSession& s, VrRadial ring)
{
    s.radial.openRadial = ring;
    // Forgets the previous ring's sector, which might otherwise be committed on a ring where the
    // stick chose nothing.
    s.radial.radialHover = -1;
    s.radialOpen = ring != VrRadial::None;
}

void closeRadialAfterCommit(VrSession& s)
{
    closeRadial(s);
    s.radial.radialClosedAt = s.now;
}

bool radialHoldsLeftStick(const VrSession& s)
{
    return s.radial.openRadial != VrRadial::None || s.now - s.radial.radialClosedAt < 0.5;
}

void applyHudEntry(VrSession& s, int sector)
{
    VrShared& sh = *s.shared;
    switch (sector) {
    case 0: clearVrLineSelection(s); break;
    // Dropping the chain start keeps the next segment from joining a point placed before the
    // switch.
    case 1: s.snap.continuousMode = !s.snap.continuousMode, s.snap.chainStartSet = false; break;
    // The two ortho entries exclude each other and each switches itself off: from mode 2, sector 2
    // gives 1, and a second time gives 0.
    case 2: sh.orthoMode.store(sh.orthoMode.load() == 1 ? 0 : 1); break;
    case 3: sh.orthoMode.store(sh.orthoMode.load() == 2 ? 0 : 2); break;
    case 4: sh.planToggleRequests.fetch_add(1); break;
    case 5:
        // Undo first takes back points of the shape still being placed, one per call; with none
        // left it asks for an undo of finished work and drops the line selection.
        if (!s.snap.placedPoints.empty()) {
            s.snap.placedPoints.pop_back();
            sh.vrPlacedPointCount.store(std::int32_t(s.snap.placedPoints.size()));
        } else {
            sh.vrUndoRequests.fetch_add(1);
            clearVrLineSelection(s);
        }
        break;
    case 6: sh.vrRedoRequests.fetch_add(1), clearVrLineSelection(s); break;
    default: break;
    }
}

void applyExtrasEntry(VrSession& s, int sector)
{
    VrShared& sh = *s.shared;
    switch (sector) {
    case 0: sh.autoEdgeRequests.fetch_add(1); break;
    case 1: case 2: case 3: {
        static const char* names[] = {"Move", "Copy", "Extrude"};
        // Sectors 1 to 3 become move modes 0 to 2, all under tool 8. Points placed for the former
        // tool are dropped so the next pick counts as the origin.
        sh.moveMode.store(sector - 1);
        sh.drawTool.store(8);
        clearPlacedPoints(s);
        showToast(s, std::string(names[sector - 1]) +
                         (s.vrLineSel.empty() ? ": select lines first" : ": pick the origin point"), 1.8);
        break;
    }
    case 4:
        sh.reqWorkPlaneFromLines.fetch_add(1);
        showToast(s, s.vrLineSel.size() >= 2 ? "Work plane from the selected lines"
                                             : "Select at least 2 lines for a plane", 1.8);
        break;
    case 5: showToast(s, vrCreateFace(s), 1.8); break;
    case 6: sh.editModeRequests.fetch_add(1); break;
    default: break;
    }
}

void runRadialMenus(VrSession& s)
{
    VrShared& sh = *s.shared;
    VrRadialState& r = s.radial;
    // Opening the hand menu cancels the ring; a sector under the stick is not committed.
    if (s.handMenuOpen) {
        closeRadial(s);
        return;
    }
    const VrButtonSample& now = s.buttons.now;
    const VrButtonSample& prev = s.buttons.prev;
    // Left grip: TOOL, or EDIT in the mesh edit mode.
    if (pressedNow(now.grip[0], prev.grip[0]) && !s.editStrokeActive)
        openRadial(s, sh.vrEditMode.load() ? VrRadial::Edit : VrRadial::Tool);
    else if (releasedNow(now.grip[0], prev.grip[0])) {
        // A release counts just for the ring its button opened. If the trigger swapped in SELECT
        // while the grip was held, letting go of the grip changes nothing.
        if (r.openRadial == VrRadial::Edit) {
            if (r.radialHover >= 0) {
                sh.editRadialChoice.store(r.radialHover);
                sh.editRadialRequests.fetch_add(1);
                hapticLeft(s);
            }
            closeRadialAfterCommit(s);
        } else if (r.openRadial == VrRadial::Tool) {
            if (r.radialHover >= 0) {
                // The ring's ninth sector is Point, tool 9, because number 8 belongs to the moves.
                const int tool = r.radialHover == 8 ? 9 : r.radialHover;
                sh.drawTool.store(tool);
                showToast(s, std::string("Tool: ") + vrToolName(tool), 1.5);
                hapticLeft(s);
            }
            closeRadialAfterCommit(s);
        }
    }
    // Left trigger: SELECT.
    if (pressedNow(now.trigger[0], prev.trigger[0]) && !s.plane.guideMode && !s.editStrokeActive)
        openRadial(s, VrRadial::Select);
    else if (releasedNow(now.trigger[0], prev.trigger[0]) && r.openRadial == VrRadial::Select && !s.plane.guideMode) {
        if (r.radialHover >= 0) applySelectEntry(s, r.radialHover);
        closeRadialAfterCommit(s);
    }
    // X: SNAP, Y: HUD (a second press closes).
    if (pressedNow(now.faceA[0], prev.faceA[0])) {
        // SNAP stays open after each toggle, so several snaps can be set in one visit; X again
        // closes it.
        if (r.openRadial == VrRadial::Snap)
            closeRadial(s);
        else
            openRadial(s, VrRadial::Snap);
    }
    if (pressedNow(now.faceB[0], prev.faceB[0])) {
        if (r.openRadial == VrRadial::Hud)
            closeRadial(s);
        else
            openRadial(s, VrRadial::Hud);
    }
    // A: CLASS.
    if (releasedNow(now.faceA[1], prev.faceA[1]) && r.openRadial == VrRadial::Class) {
        // Release is tested before press, and a press opens CLASS just when no other ring is open.
        commitClassEntry(s);
        closeRadialAfterCommit(s);
    } else if (pressedNow(now.faceA[1], prev.faceA[1]) && r.openRadial == VrRadial::None) {
        openClassRing(s);
    }
    if (r.openRadial == VrRadial::None) return;

    // An inactive stick counts as centred, which makes the hover -1.
    const glm::vec2 stick = now.leftStickActive ? now.leftStick : glm::vec2(0);
    const float length = glm::length(stick);
    r.radialHover = radialSectorOf(stick.x, stick.y, radialSectorCount(s, r.openRadial));
    if (r.openRadial == VrRadial::Snap) {
        // Two thresholds give one toggle per push: at 0.9 the snap flips and disarms, at 0.6
        // nothing happens, and below 0.5 it arms again. Sliding along the rim therefore does not
        // flip the neighbours.
        if (length < 0.5f) r.snapRadialArmed = true;
        if (length > 0.85f && r.snapRadialArmed && r.radialHover >= 0) {
            r.snapRadialArmed = false;
            commitSnapSector(s, r.radialHover);
        }
    } else if ((r.openRadial == VrRadial::Hud || r.openRadial == VrRadial::Extras) && length > 0.85f &&
               r.radialHover >= 0) {
        // Both are read before closing, since the close resets openRadial to None.
        const int sector = r.radialHover;
        const VrRadial ring = r.openRadial;
        closeRadialAfterCommit(s);
        if (ring == VrRadial::Hud)
            applyHudEntry(s, sector);
        else
            applyExtrasEntry(s, sector);
        hapticLeft(s);
    }
}

}  // namespace zelt
