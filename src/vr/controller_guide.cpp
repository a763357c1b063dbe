/*
 * Builds the two panels as triangle and text lists and sends them to their buffers. Small helpers
 * append rectangles, discs and labels to a VrPanelLists, and the builders place them at fixed
 * panel coordinates, with a larger z for what lies in front. Once a frame
 * drawControllerGuideAndWristHud runs the builders for the visible panels, one after the other
 * through the same lists, and fills the buffers even from empty lists, so that a hidden panel
 * leaves nothing to draw. Tool, colour and bindings are read live from VrShared; hover and
 * selection come from the session.
 */
#include "vr/controller_guide.h"

#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"
#include "vr/panel_builders.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace zelt {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};
// One colour per button, used by both the diagram and the guide's rows, so that a row can be
// matched to its button by colour alone.
constexpr Rgb kTrig{90, 200, 255}, kGrip{255, 170, 70}, kStick{120, 235, 140}, kXA{255, 120, 160}, kYB{200, 150, 255};

void rect(VrPanelLists& o, float x0, float y0, float x1, float y1, float z, Rgb c)
{
    addPanelRect(o.triangles, x0, y0, x1, y1, z, c.r, c.g, c.b);
}
void disc(VrPanelLists& o, float x, float y, float radius, float z, Rgb c, std::uint8_t a, int segments)
{
    addPanelDisc(o.triangles, x, y, radius, z, c.r, c.g, c.b, a, segments);
}
void label(VrPanelLists& o, const VrTextAtlas& atlas, const std::string& text, float x, float y, float size, Rgb c)
{
    vrTextMesh(o.text, atlas, text, x, y, size, c.r, c.g, c.b);
}

// rowY moves down 0.03 after each row, so the order of the calls is the order on the panel. Five
// rows starting at -0.135 put the last at -0.255, just above the footer at -0.28.
void addGuideRow(VrPanelLists& o, const VrTextAtlas& atlas, float x, float& rowY, Rgb colour, const char* button,
                 const std::string& description)
{
    label(o, atlas, std::string(button) + "   " + description, x, rowY, 0.0024f, colour);
    rowY -= 0.03f;
}

// w is half the width: x = 0.052 with w = 0.058 spans -0.006 to 0.11. The hover mark is a larger
// rectangle slightly behind the chip, so only its 0.005 rim shows.
void addWristChip(VrPanelLists& o, const VrTextAtlas& atlas, float x, float w, float y0, float y1,
                  const std::string& text, bool on, bool hovered)
{
    if (hovered) rect(o, x - w - 0.005f, y0 - 0.005f, x + w + 0.005f, y1 + 0.005f, 0.0018f, {250, 250, 255});
    rect(o, x - w, y0, x + w, y1, 0.002f, on ? Rgb{40, 150, 82} : Rgb{44, 50, 66});
    label(o, atlas, text, x, (y0 + y1) / 2, 0.0018f, on ? Rgb{235, 245, 238} : Rgb{150, 158, 178});
}

// Undo and redo are actions without a state, so this chip has no on/off colours, and its height is
// fixed at -0.122 to -0.084.
void addWristWideChip(VrPanelLists& o, const VrTextAtlas& atlas, float x, float w, const char* text, bool hovered)
{
    if (hovered) rect(o, x - w - 0.005f, -0.127f, x + w + 0.005f, -0.079f, 0.0018f, {250, 250, 255});
    rect(o, x - w, -0.122f, x + w, -0.084f, 0.002f, {46, 84, 150});
    label(o, atlas, text, x, -0.103f, 0.0018f, {225, 234, 250});
}

}  // namespace

// The codes are the values stored in buttonTap and buttonHold. Those not listed, such as 0, 3, 7
// and 9, give an empty string, never null, so callers can append the result directly.
const char* vrButtonActionName(int code)
{
    switch (code) {
    case 1: return "Draw / grab";
    case 2: return "Undo";
    case 4: return "Menu";
    case 5: return "Next tool";
    case 6: return "Colour";
    case 8: return "Cycle snap";
    case 10: return "Continuous";
    case 11: return "Cancel";
    case 12: return "Redo";
    case 13: return "Ortho";
    case 14: return "Work plane";
    case 15: return "Select";
    case 16: return "Close";
    case 17: return "Layer";
    case 18: return "Chain";
    case 19: return "Deselect";
    case 20: return "Recenter";
    default: return "";
    }
}

std::string controllerGuideActionText(const VrShared& shared, int slot)
{
    std::string text = vrButtonActionName(shared.buttonTap[std::size_t(slot)].load());
    // The hold code is loaded once, so the test and the name use the same value even if the
    // binding changes meanwhile. Tap 2 with hold 12 gives "Undo / Redo"; tap 2 with hold 0 gives
    // "Undo".
    if (const int hold = shared.buttonHold[std::size_t(slot)].load(); hold != 0)
        text += std::string(" / ") + vrButtonActionName(hold);
    return text.empty() ? "-" : text;
}

const char* wristToolName(int tool)
{
    static const char* const names[] = {"LINE", "RECT", "CIR3", "CIRR", "ARC", "DIM", "POLY", "SPLN", "MOVE", "POINT"};
    // An unknown tool shows the nearest end of the list: -1 gives LINE, 12 gives POINT. The bound
    // 9 has to follow the number of names.
    return names[std::clamp(tool, 0, 9)];
}

void drawControllerDiagram(VrPanelLists& o, const VrTextAtlas& atlas, float x, float y, bool right, int kind)
{
    // The ring's centre lies 0.11 above the body's, and the trigger bar runs from the body's top
    // edge up to it. Frames sit at z 0.002, their fillings at 0.0025 and the buttons at 0.003, so
    // each covers the one beneath.
    const float d = y + 0.11f;
    disc(o, x, d, 0.028f, 0.002f, {60, 110, 170}, 220, 22);
    disc(o, x, d, 0.021f, 0.0025f, {20, 26, 40}, 255, 22);
    rect(o, x - 0.05f, y - 0.085f, x + 0.05f, y + 0.088f, 0.002f, {60, 110, 170});
    rect(o, x - 0.046f, y - 0.08f, x + 0.046f, y + 0.084f, 0.0025f, {24, 29, 44});
    rect(o, x - 0.014f, y + 0.084f, x + 0.014f, d, 0.003f, kTrig);
    // The grip is mirrored to the outer side of each hand; the face buttons keep the same places
    // on both.
    if (right)
        rect(o, x + 0.046f, y - 0.015f, x + 0.068f, y + 0.035f, 0.003f, kGrip);
    else
        rect(o, x - 0.068f, y - 0.015f, x - 0.046f, y + 0.035f, 0.003f, kGrip);
    disc(o, x, y + 0.038f, 0.015f, 0.003f, kStick, 255, 18);
    disc(o, x - 0.021f, y - 0.018f, 0.011f, 0.003f, kXA, 255, 16);
    disc(o, x + 0.021f, y - 0.018f, 0.011f, 0.003f, kYB, 255, 16);
    if (!right || kind != 3) disc(o, x, y - 0.048f, 0.006f, 0.003f, {200, 200, 210}, 255, 12);
    label(o, atlas, right ? "A" : "X", x - 0.021f, y - 0.018f, 0.0015f, {18, 22, 34});
    label(o, atlas, right ? "B" : "Y", x + 0.021f, y - 0.018f, 0.0015f, {18, 22, 34});
}

void buildControllerGuide(const VrSession& s, VrPanelLists& o)
{
    const VrShared& sh = *s.shared;
    const VrTextAtlas& atlas = s.textAtlas;
    rect(o, -0.37f, -0.295f, 0.37f, 0.235f, 0, {58, 108, 196});
    rect(o, -0.363f, -0.288f, 0.363f, 0.228f, 0.001f, {16, 19, 28});
    rect(o, -0.363f, 0.175f, 0.363f, 0.228f, 0.0015f, {27, 32, 48});
    label(o, atlas, "CONTROLLER GUIDE", -0.03f, 0.2f, 0.0034f, {150, 200, 255});
    const bool hover = s.guidePanelCloseHover;
    if (hover) rect(o, 0.294f, 0.17f, 0.361f, 0.23f, 0.002f, {250, 250, 255});
    rect(o, 0.3f, 0.176f, 0.357f, 0.224f, 0.0025f, hover ? Rgb{210, 55, 55} : Rgb{150, 55, 55});
    label(o, atlas, "X", 0.3285f, 0.2f, 0.003f, {255, 235, 235});
    drawControllerDiagram(o, atlas, -0.19f, 0.02f, false, s.controllerKind);
    drawControllerDiagram(o, atlas, 0.19f, 0.02f, true, s.controllerKind);
    label(o, atlas, "LEFT", -0.19f, -0.1f, 0.0026f, {175, 195, 225});
    label(o, atlas, "RIGHT", 0.19f, -0.1f, 0.0026f, {175, 195, 225});
    // Edit mode changes two rows, the left grip and the right trigger. The right trigger then
    // shows a fixed text instead of its binding.
    const bool edit = sh.vrEditMode.load() != 0;
    float y = -0.135f;
    addGuideRow(o, atlas, -0.19f, y, kTrig, "TRIG", "Point-select radial");
    addGuideRow(o, atlas, -0.19f, y, kGrip, "GRIP", edit ? "Edit pie (pull: scale)" : "Tool radial");
    addGuideRow(o, atlas, -0.19f, y, kStick, "STICK", "Fly / hide cloud");
    addGuideRow(o, atlas, -0.19f, y, kXA, "X", "Snap radial");
    addGuideRow(o, atlas, -0.19f, y, kYB, "Y", "HUD radial");
    // Five rows have taken y down to -0.285, so the right column needs its own start to line up
    // with the left one.
    y = -0.135f;
    // Bindings are read from slots 6 (trigger), 7 (grip), 8 (stick) and 10 (A). The left column
    // and the B row are fixed texts, so a new binding does not appear there.
    addGuideRow(o, atlas, 0.19f, y, kTrig, "TRIG",
                edit ? "Tap: select  Pull: extrude / move" : controllerGuideActionText(sh, 6));
    addGuideRow(o, atlas, 0.19f, y, kGrip, "GRIP", controllerGuideActionText(sh, 7));
    addGuideRow(o, atlas, 0.19f, y, kStick, "STICK", std::string("Turn / ") + vrButtonActionName(sh.buttonTap[8].load()));
    addGuideRow(o, atlas, 0.19f, y, kXA, "A", controllerGuideActionText(sh, 10));
    addGuideRow(o, atlas, 0.19f, y, kYB, "B", "Extras radial");
    label(o, atlas, "Both sticks: grab  -  zoom  -  turn", 0, -0.28f, 0.0023f, {150, 165, 195});
}

// The chips answer to hover 0 to 6 in drawing order, from SNAP to REDO. Whatever sets
// wristButtonHover has to use the same numbering and the same rectangles, or the wrong chip lights
// up.
void buildWristHud(const VrSession& s, int hover, VrPanelLists& o)
{
    const VrShared& sh = *s.shared;
    const VrTextAtlas& atlas = s.textAtlas;
    rect(o, -0.13f, -0.142f, 0.13f, 0.095f, 0, {58, 108, 196});
    rect(o, -0.123f, -0.135f, 0.123f, 0.088f, 0.001f, {18, 21, 30});
    rect(o, -0.123f, 0.036f, 0.123f, 0.088f, 0.0015f, {30, 36, 52});
    label(o, atlas, wristToolName(sh.drawTool.load()), -0.028f, 0.062f, 0.0034f, {238, 242, 255});
    // Packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. The narrowing to eight bits drops whatever
    // lies above each channel.
    const std::uint32_t colour = sh.drawColor.load();
    disc(o, 0.088f, 0.062f, 0.02f, 0.002f, {235, 238, 248}, 255, 20);
    disc(o, 0.088f, 0.062f, 0.0155f, 0.0025f,
         {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)}, 255, 20);
    label(o, atlas, "SNAP", -0.088f, 0.006f, 0.0017f, {150, 160, 180});
    // Ortho has more than two states: 0 is off, 2 is lit as "ORT-W", and another non-zero value is
    // lit as "ORTH".
    const int snap = sh.snapMode.load(), ortho = sh.orthoMode.load();
    addWristChip(o, atlas, 0.052f, 0.058f, -0.014f, 0.026f, snap != 0 ? "ON" : "OFF", snap != 0, hover == 0);
    addWristChip(o, atlas, -0.09f, 0.028f, -0.072f, -0.03f, "DESEL", !s.vrLineSel.empty(), hover == 1);
    addWristChip(o, atlas, -0.03f, 0.028f, -0.072f, -0.03f, "CONT", s.snap.continuousMode, hover == 2);
    addWristChip(o, atlas, 0.03f, 0.028f, -0.072f, -0.03f, ortho == 2 ? "ORT-W" : "ORTH", ortho != 0, hover == 3);
    addWristChip(o, atlas, 0.09f, 0.028f, -0.072f, -0.03f, "PLAN", s.plane.workPlaneActive, hover == 4);
    addWristWideChip(o, atlas, -0.06f, 0.058f, "UNDO", hover == 5);
    addWristWideChip(o, atlas, 0.06f, 0.058f, "REDO", hover == 6);
}

bool wristHudShown(const VrSession& s)
{
    return s.handValid[0] && !s.radialOpen && s.shared->hudVisible.load();
}

void drawControllerGuideAndWristHud(VrSession& s)
{
    VrPanelLists lists;
    if (s.guidePanelOpen) {
        buildControllerGuide(s, lists);
        // Worked out again from the head pose each frame while open, so the guide stays 0.7 ahead
        // of the head and 0.02 up as the head turns.
        s.panels.guide = glm::translate(glm::mat4(1), s.headPos + 0.7f * s.headForward + 0.02f * s.headUp) *
                         glm::mat4_cast(s.headOrient);
    }
    fillBuffer(s.guidePanelBuffer, lists.triangles.data(), lists.triangles.size());
    fillTextBuffer(s.guideTextBuffer, lists.text.data(), lists.text.size());
    // The wrist HUD reuses the lists; left uncleared, they would draw the guide a second time at
    // the wrist.
    lists.triangles.clear();
    lists.text.clear();
    if (wristHudShown(s)) {
        s.wristHud = wristHudPlacement(s.handPose[0], *s.shared, s.controllerKind);
        buildWristHud(s, s.wristButtonHover, lists);
    }
    fillBuffer(s.wristPanelBuffer, lists.triangles.data(), lists.triangles.size());
    fillTextBuffer(s.wristPanelTextBuffer, lists.text.data(), lists.text.size());
}

}  // namespace zelt
