/*
 * Turns the open ring into coloured triangles and label quads and places them at the left hand.
 * drawRadialMenu runs the path: buildRadialMenu clears and refills the session's scratch vectors,
 * these go into the ring's two buffers, and a matrix is made from the hand's position and the
 * head's rotation. Labels, highlights and chip positions come from small lookups that take a ring
 * and a sector index, the same index radialSectorOf yields from the stick.
 */
#include "vr/radial_drawing.h"

#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"
#include "vr/panel_builders.h"
#include "vr/session_record.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

constexpr float kTwoPi = 6.28318531f;

// Indexed by ring sector, not by the drawTool value: sector 8 (POINT) stands for tool 9, while
// tool 8 has no sector.
const char* const kToolLabels[] = {"LINE", "RECT", "CIR3", "CIRR", "ARC", "DIM", "POLY", "SPLN", "POINT"};
const char* const kSelectLabels[] = {"OFF", "SPHERE", "CUBE", "PYR", "BOX", "ADD/REM", "DEL PTS", "CLEAR"};
const char* const kSnapLabels[] = {"OFF", "CLOUD", "VERT", "LINE", "MID", "PLANE"};
const char* const kHudLabels[] = {"DESEL", "CONT", "ORT-L", "ORT-W", "PLAN", "UNDO", "REDO"};
const char* const kExtrasLabels[] = {"AUTO-EDGE", "MOVE", "COPY", "EXTRUDE", "PLANE", "FACE", "EDIT"};
const char* const kEditLabels[] = {"VERT", "EDGE", "FACE", "PULL", "ALL/NONE", "FILL", "DELETE", "EXIT"};
// Indexed by class code 0 to 18, in the numbering of the LAS point classes; the bound of 19 in
// radialEntryLabel must follow this table's length.
const char* const kShortClassNames[] = {"UNCLASS", "UNASGN", "GROUND", "VEG-LO", "VEG-MD", "VEG-HI", "BLDG",
                                        "NOISE",   "KEY",    "WATER",  "RAIL",   "ROAD",   "OVLAP",  "WGUARD",
                                        "WCOND",   "TOWER",  "WCONN",  "BRIDGE", "HNOISE"};

// Saturates: 225 + 60 gives 255, where a plain cast of 285 would wrap round to 29.
std::uint8_t lift(std::uint8_t c, int by) { return std::uint8_t(std::min(int(c) + by, 255)); }

}  // namespace

VrRingStyle ringStyle(VrRadial ring)
{
    switch (ring) {
    case VrRadial::Tool: return {70, 120, 210, "TOOL"};
    case VrRadial::Select: return {40, 190, 225, "SELECT"};
    case VrRadial::Snap: return {225, 150, 55, "SNAP"};
    case VrRadial::Hud: return {175, 90, 215, "HUD"};
    case VrRadial::Extras: return {45, 200, 190, "EXTRAS"};
    case VrRadial::Class: return {90, 205, 110, "CLASS"};
    case VrRadial::Edit: return {235, 140, 30, "EDIT"};
    default: return {0, 0, 0, ""};
    }
}

// An index outside the ring's table or the offered classes gives an empty string instead of a read
// past the end.
std::string radialEntryLabel(const VrSession& s, VrRadial ring, int i)
{
    auto pick = [i](const char* const* labels, int n) { return i >= 0 && i < n ? std::string(labels[i]) : std::string(); };
    switch (ring) {
    case VrRadial::Tool: return pick(kToolLabels, 9);
    case VrRadial::Select: return pick(kSelectLabels, 8);
    case VrRadial::Snap: return pick(kSnapLabels, 6);
    case VrRadial::Hud: return pick(kHudLabels, 7);
    case VrRadial::Extras: return pick(kExtrasLabels, 7);
    case VrRadial::Edit:
        // Sector 3 names what a pull does at present, so its text follows the shared flag at each
        // call instead of the table.
        if (i == 3) return s.shared->pullMoves.load() ? "PULL:MOVE" : "PULL:EXT";
        return pick(kEditLabels, 8);
    case VrRadial::Class: {
        const VrRadialState& r = s.radial;
        if (i < 0 || std::size_t(i) >= r.radialClassCodes.size()) return {};
        if (std::size_t(i) < r.radialClassLabels.size() && !r.radialClassLabels[std::size_t(i)].empty())
            return r.radialClassLabels[std::size_t(i)];
        const int code = r.radialClassCodes[std::size_t(i)];
        if (code < 19) return kShortClassNames[code];
        char text[16];
        std::snprintf(text, sizeof text, "CLS %d", code);
        return text;
    }
    default: return {};
    }
}

// Maps the stored state back to a sector, the reverse of what a commit stores. For SELECT, a set
// mode with tool 0 and shape 2 gives sector 3 (PYR); tool 1 gives 4 (BOX) whatever the shape.
int radialEntryInForce(const VrSession& s, VrRadial ring)
{
    const VrShared& sh = *s.shared;
    switch (ring) {
    case VrRadial::Tool: {
        const int tool = sh.drawTool.load();
        // Tool 9 sits at sector 8. Tool 8 is set by the EXTRAS moves and has no chip here, so
        // nothing lights up.
        if (tool == 9) return 8;
        if (tool == 8) return -1;
        return std::clamp(tool, 0, 7);
    }
    case VrRadial::Select:
        if (!sh.ptSelMode.load()) return 0;
        if (sh.ptSelTool.load() == 1) return 4;
        return std::clamp(sh.ptSelShape.load(), 0, 2) + 1;
    case VrRadial::Edit: return std::clamp(sh.editSelectMode.load(), 0, 2);
    default: return -1;
    }
}

bool radialEntryOn(const VrSession& s, VrRadial ring, int i)
{
    const VrShared& sh = *s.shared;
    switch (ring) {
    case VrRadial::Snap: {
        // One bit per sector, in step with the table in commitSnapSector. Several entries can be
        // on at once: mode 9 is 8 + 1 and lights CLOUD and VERT. OFF needs the whole mode to be 0.
        static const int bits[] = {0, 8, 1, 2, 4, 16};
        const int mode = sh.snapMode.load();
        if (i == 0) return mode == 0;
        return i > 0 && i < 6 && (mode & bits[i]) != 0;
    }
    case VrRadial::Hud:
        switch (i) {
        case 1: return s.snap.continuousMode;
        case 2: return sh.orthoMode.load() == 1;
        case 3: return sh.orthoMode.load() == 2;
        case 4: return s.plane.workPlaneActive;
        default: return false;
        }
    case VrRadial::Class: return false;
    // Rings without an entry in force yield -1 here, which no sector index equals.
    default: return i == radialEntryInForce(s, ring);
    }
}

// Sine on x and cosine on y put sector 0 at the top and run clockwise, as radialSectorOf does: i =
// 2 of n = 8 gives (0.06, 0), straight right. n must not be 0.
glm::vec2 radialEntryCentre(int i, int n)
{
    const float a = kTwoPi * float(i) / float(n);
    return {0.06f * std::sin(a), 0.06f * std::cos(a)};
}

void buildRadialMenu(const VrSession& s, std::vector<VrVertex>& tri, std::vector<VrTextVertex>& text)
{
    // Cleared before the early return, so a closed ring or a lost hand leaves both vectors empty
    // and not holding the previous menu.
    tri.clear();
    text.clear();
    const VrRadial ring = s.radial.openRadial;
    if (ring == VrRadial::None || !s.handValid[0]) return;
    const VrRingStyle c = ringStyle(ring);
    const int n = radialSectorCount(s, ring);
    addPanelDisc(tri, 0, 0, 0.088f, -0.001f, c.r / 4, c.g / 4, c.b / 4, 215, 40);
    addPanelDisc(tri, 0, 0, 0.084f, -0.0005f, c.r, c.g, c.b, 110, 40);
    addPanelDisc(tri, 0, 0, 0.038f, -0.0005f, c.r / 5, c.g / 5, c.b / 5, 210, 32);
    const int hover = s.radial.radialHover;
    if (hover >= 0) {
        const float a = kTwoPi * float(hover) / float(n);
        // The wedge is a bar from the centre: d runs towards the hovered sector, p is
        // perpendicular to it and gives half the width.
        const glm::vec2 d(0.036f * std::sin(a), 0.036f * std::cos(a));
        const glm::vec2 p = glm::length(d) > 1e-6f ? glm::vec2(-std::cos(a), std::sin(a)) * 0.004f : glm::vec2(0);
        const float z = 0.0007f;
        auto v = [z](glm::vec2 q) { return VrVertex{q.x, q.y, z, 120, 180, 255, 255}; };
        tri.insert(tri.end(), {v(-p), v(p), v(d + p), v(-p), v(d + p), v(d - p)});
    }
    addPanelDisc(tri, 0, 0, 0.026f, 0.0006f, std::uint8_t(c.r / 2 + 20), std::uint8_t(c.g / 2 + 20),
                 std::uint8_t(c.b / 2 + 20), 240, 28);
    vrTextMesh(text, s.textAtlas, c.caption, 0, 0, 0.0018f, lift(c.r, 60), lift(c.g, 60), lift(c.b, 60));
    for (int i = 0; i < n; ++i) {
        const glm::vec2 at = radialEntryCentre(i, n);
        const bool hovered = i == hover, on = radialEntryOn(s, ring, i);
        std::uint8_t chip[3] = {52, 60, 82};
        if (ring == VrRadial::Class) {
            // Three colour bytes per class code: code 6 starts at byte 18, and code 255 ends at
            // byte 767, the last of the array.
            const std::size_t code =
                std::size_t(i) < s.radial.radialClassCodes.size() ? s.radial.radialClassCodes[std::size_t(i)] : 0;
            for (std::size_t k = 0; k < 3; ++k) chip[k] = s.radial.radialClassColours[code * 3 + k];
        } else if (on) {
            chip[0] = c.r, chip[1] = c.g, chip[2] = c.b;
        }
        const float r = hovered ? 0.0225f : 0.015f;
        if (on) addPanelDisc(tri, at.x, at.y, r + 0.006f, 0.0007f, lift(c.r, 70), lift(c.g, 70), lift(c.b, 70), 235, 24);
        if (hovered) addPanelDisc(tri, at.x, at.y, r + 0.009f, 0.0008f, 255, 255, 255, 235, 24);
        addPanelDisc(tri, at.x, at.y, r, 0.001f, chip[0], chip[1], chip[2], 255, 24);
        vrTextMesh(text, s.textAtlas, radialEntryLabel(s, ring, i), at.x, at.y, hovered || on ? 0.0016f : 0.0014f, 245,
                   248, 255);
    }
}

void drawRadialMenu(VrSession& s)
{
    // The vectors are shared scratch, so their contents must be uploaded before another builder
    // refills them.
    buildRadialMenu(s, s.vertexScratch, s.textScratch);
    fillBuffer(s.radialBuffer, s.vertexScratch.data(), s.vertexScratch.size());
    fillTextBuffer(s.radialTextBuffer, s.textScratch.data(), s.textScratch.size());
    // Column 3 of the hand pose is its position. The rotation comes from the head alone, so
    // twisting the wrist does not tilt the menu.
    s.panels.radial = glm::translate(glm::mat4(1), glm::vec3(s.handPose[0][3])) * glm::mat4_cast(s.headOrient);
}

}  // namespace zelt
