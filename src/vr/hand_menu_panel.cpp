/*
 * Meshes the open menu in panel coordinates, applies slider drags and supplies the pointer ray.
 * drawHandMenu derives the slider rows from current values, lets a held trigger change them and
 * then meshes those same rows, so a dragged value shows in the frame that sets it. It reads the
 * buttons, hover, pointer and trigger state that runHandMenu leaves in s.panels.menu, so that must
 * have run earlier in the frame. The meshes pass through the session's scratch vectors into its
 * buffers.
 */
#include "vr/hand_menu_panel.h"

#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

// The track runs from x -0.13 to 0.215. Dragging and drawing both use these constants, which keeps
// the knob under the pointer.
constexpr float kTrackStart = -0.13f, kTrackLength = 0.345f;

void writeSlider(VrSession& s, const VrSliderRow& row)
{
    VrShared& sh = *s.shared;
    switch (row.id) {
    // The session's framePointSize is written too because the PT row takes its value from there,
    // not from the shared one.
    case 100: sh.pointSize.store(row.value), s.framePointSize = row.value; break;
    case 101: sh.cloudScale.store(std::clamp(row.value, s.sessionScaleMin, s.sessionScaleMax)); break;
    case 102: sh.lineThickness.store(row.value); break;
    case 103: sh.gridSpacing.store(row.value); break;
    case 104: sh.sectionPosM.store(row.value); break;
    default: break;
    }
}

}  // namespace

std::vector<VrSliderRow> handMenuSliderRows(const VrSession& s)
{
    std::vector<VrSliderRow> rows;
    if (!s.handMenuOpen || s.panels.menu.tab != 0 || !s.vrLineSel.empty()) return rows;
    const VrShared& sh = *s.shared;
    rows.push_back({100, -0.15f, 1.0f, 24.0f, s.framePointSize, "PT"});
    rows.push_back({101, -0.195f, s.sessionScaleMin, s.sessionScaleMax, sh.cloudScale.load(), "SCALE"});
    rows.push_back({102, -0.24f, 1.0f, 12.0f, sh.lineThickness.load(), "THICK"});
    rows.push_back({103, -0.285f, 0.05f, 2.0f, sh.gridSpacing.load(), "GRID"});
    if (sh.sectionEnabled.load()) {
        // Clamped because it indexes the components of the cloud's box.
        const int axis = std::clamp(sh.sectionAxis.load(), 0, 2);
        // The floor keeps the maximum above the minimum for a cloud that is flat along this axis;
        // the knob position divides by their difference.
        const float extent = std::max(s.cloudBoxMax[axis] - s.cloudBoxMin[axis], 0.01f);
        rows.push_back({104, -0.33f, 0.0f, extent, sh.sectionPosM.load(), "SECT"});
    }
    return rows;
}

void dragHandMenuSliders(VrSession& s, std::vector<VrSliderRow>& rows)
{
    const VrHandMenuState& m = s.panels.menu;
    if (!m.pointerOnPanel || !m.triggerHeld) return;
    for (VrSliderRow& row : rows) {
        // Rows are 0.045 apart and each takes less than 0.022 to either side, so at most one row
        // matches. The zone starts left of the track, over the label, where the clamp below gives
        // the minimum.
        if (!(std::abs(m.pointerY - row.y) < 0.022f && m.pointerX > -0.19f)) continue;
        // A pointer at x 0.0425 is 0.1725 along the track, so t = 0.5 and the PT row, 1 to 24,
        // becomes 12.5.
        const float t = std::clamp((m.pointerX - kTrackStart) / kTrackLength, 0.0f, 1.0f);
        row.value = row.minimum + (row.maximum - row.minimum) * t;
        writeSlider(s, row);
    }
}

float handMenuBottom(std::size_t rows)
{
    if (rows >= 5) return -0.352f;
    if (rows == 4) return -0.308f;
    return -0.209f;
}

// Layers are stacked by small z offsets, from the border at 0 through the background and the
// buttons at 0.002 up to the pointer dot at 0.0025.
void buildHandMenuPanel(const VrSession& s, const std::vector<VrSliderRow>& rows, std::vector<VrVertex>& tri,
                        std::vector<VrTextVertex>& text)
{
    tri.clear();
    text.clear();
    const VrHandMenuState& m = s.panels.menu;
    const float bottom = handMenuBottom(rows.size());
    addPanelRect(tri, -0.246f, bottom - 0.007f, 0.246f, 0.216f, 0, 58, 108, 196);
    addPanelRect(tri, -0.239f, bottom, 0.239f, 0.209f, 0.001f, 15, 18, 26);
    addPanelRect(tri, -0.239f, 0.146f, 0.239f, 0.209f, 0.0015f, 27, 32, 48);
    for (const VrSliderRow& row : rows) {
        // A value set elsewhere may lie outside the row's range; the clamp then rests the knob at
        // the end of the track.
        const float t = std::clamp((row.value - row.minimum) / (row.maximum - row.minimum), 0.0f, 1.0f);
        const float knob = t * kTrackLength + kTrackStart;
        addPanelRect(tri, kTrackStart, row.y - 0.006f, kTrackStart + kTrackLength, row.y + 0.006f, 0.001f, 40, 46, 64);
        addPanelRect(tri, kTrackStart, row.y - 0.006f, knob, row.y + 0.006f, 0.0015f, 70, 120, 200);
        addPanelDisc(tri, knob, row.y, 0.014f, 0.002f, 235, 240, 255, 255, 16);
    }
    for (std::size_t i = 0; i < m.buttons.size(); ++i) {
        const VrPanelButton& b = m.buttons[i];
        // The lit frame takes precedence, so a lit button looks the same whether hovered or not.
        if (b.lit)
            addPanelRect(tri, b.x0 - 0.006f, b.y0 - 0.006f, b.x1 + 0.006f, b.y1 + 0.006f, 0.0015f, 90, 150, 240);
        else if (int(i) == m.hover)
            addPanelRect(tri, b.x0 - 0.005f, b.y0 - 0.005f, b.x1 + 0.005f, b.y1 + 0.005f, 0.0015f, 70, 90, 130);
        const int raise = b.lit ? 60 : 0;
        // The sum is capped before it is narrowed to a byte: 200 + 60 = 260 would otherwise wrap
        // to 4.
        addPanelRect(tri, b.x0, b.y0, b.x1, b.y1, 0.002f, std::uint8_t(std::min(b.red + raise, 255)),
                     std::uint8_t(std::min(b.green + raise, 255)), std::uint8_t(std::min(b.blue + raise, 255)));
    }
    if (m.pointerOnPanel)
        addPanelRect(tri, m.pointerX - 0.006f, m.pointerY - 0.006f, m.pointerX + 0.006f, m.pointerY + 0.006f, 0.0025f,
                     255, 240, 0);
    for (const VrPanelButton& b : m.buttons)
        if (!b.label.empty())
            vrTextMesh(text, s.textAtlas, b.label, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0.0017f, 245, 248, 255);
    for (const VrSliderRow& row : rows) {
        vrTextMesh(text, s.textAtlas, row.label, -0.19f, row.y, 0.0012f, 150, 165, 195);
        char readout[24];
        // Reads the shared scale, which a drag this frame has already updated, and shows it
        // relative to baseScale, so 1.0x means the two are equal.
        if (row.id == 101)
            std::snprintf(readout, sizeof readout, "%.1fx", double(s.shared->cloudScale.load() / s.baseScale));
        else
            std::snprintf(readout, sizeof readout, "%.1f", double(row.value));
        vrTextMesh(text, s.textAtlas, readout, 0.06f, row.y + 0.022f, 0.0012f, 205, 220, 250);
    }
}

// An open menu has priority: its ray ends at the hit on the panel, or 2 units ahead when there is
// none. The vertices in out are written only when the result is true.
bool pointerRay(const VrSession& s, VrVertex out[2])
{
    if (!s.handValid[1]) return false;
    const glm::vec3 from(s.handPose[1][3]);
    glm::vec3 to;
    std::uint8_t green;
    if (s.handMenuOpen) {
        to = s.panels.menu.pointerOnPanel ? s.panels.menu.pointerHit
                                          : from + 2.0f * glm::normalize(-glm::vec3(s.handPose[1][2]));
        green = 180;
    } else if (s.pointerReach > 0) {
        to = glm::vec3(s.pointerPose[3]);
        green = 220;
    } else {
        return false;
    }
    out[0] = {from.x, from.y, from.z, 120, green, 255, 255};
    out[1] = {to.x, to.y, to.z, 120, green, 255, 255};
    return true;
}

void showOrthoToasts(VrSession& s)
{
    VrPanelState& p = s.panels;
    const std::int32_t mode = s.shared->orthoMode.load();
    // The first call only records the mode, so a session that starts with ortho on shows no toast.
    // Mode 0 has no message.
    if (p.orthoSeen && mode != p.lastOrthoMode) {
        if (mode == 1) showToast(s, "Ortho: LOCAL (15 deg angle lock)", 1.8);
        if (mode == 2) showToast(s, "Ortho: WORLD (axis lock)", 1.8);
    }
    p.lastOrthoMode = mode;
    p.orthoSeen = true;
}

void drawHandMenu(VrSession& s)
{
    s.vertexScratch.clear();
    s.textScratch.clear();
    if (s.handMenuOpen) {
        // Dragging must come between these two calls because it edits the rows that the panel is
        // then built from.
        std::vector<VrSliderRow> rows = handMenuSliderRows(s);
        dragHandMenuSliders(s, rows);
        buildHandMenuPanel(s, rows, s.vertexScratch, s.textScratch);
    }
    // With the menu closed the scratch vectors are empty, so zero vertices are passed on in place
    // of the last panel.
    fillBuffer(s.handMenuBuffer, s.vertexScratch.data(), s.vertexScratch.size());
    fillTextBuffer(s.handMenuTextBuffer, s.textScratch.data(), s.textScratch.size());
    VrVertex ray[2];
    fillBuffer(s.rayBuffer, ray, pointerRay(s, ray) ? 2 : 0);
}

}  // namespace zelt
