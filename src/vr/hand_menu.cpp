/*
 * Rebuilds the menu's button list from session state, meets the right hand's ray with the panel's
 * plane and turns a fresh trigger press into an action number that a switch carries out. That
 * number is the only link between a button and its effect, so the builders and pressHandMenuButton
 * must change together. Effects leave through values and request counters in VrShared, through a
 * queue under a mutex, or directly through session fields. Tab, pin, hover and trigger state
 * persist in s.panels.menu from one call to the next.
 */
#include "vr/hand_menu.h"

#include "scene/vr_shared.h"
#include "vr/poses.h"
#include "vr/session_record.h"
#include "vr/tool_actions.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace zelt {
namespace {

// The tabs share one band of the panel, y 0.098 to 0.142, and differ only in x range, action and
// label.
void addTab(std::vector<VrPanelButton>& b, float x0, float x1, int action, const char* label, bool open)
{
    if (open)
        addPanelButton(b, x0, 0.098f, x1, 0.142f, action, label, true, 40, 120, 160);
    else
        addPanelButton(b, x0, 0.098f, x1, 0.142f, action, label, false, 62, 68, 86);
}

void addToggle(std::vector<VrPanelButton>& b, float x0, float y0, float x1, float y1, int action,
               const std::string& label, bool on)
{
    if (on)
        addPanelButton(b, x0, y0, x1, y1, action, label, true, 40, 120, 160);
    else
        addPanelButton(b, x0, y0, x1, y1, action, label, false, 62, 68, 86);
}

void addPin(std::vector<VrPanelButton>& b) { addPanelButton(b, -0.225f, 0.152f, -0.155f, 0.198f, 66, "PIN", false, 60, 70, 96); }

// The shared count mirrors the size of the session's list, so both are reset together; otherwise
// readers of the count would still see a selection.
void clearLineSelection(VrSession& s)
{
    s.vrLineSel.clear();
    s.shared->vrSelectedLineCount.store(0);
}

void postLineEdit(VrSession& s, int op)
{
    // The operation is stored before the counter rises, so whoever reacts to the counter finds the
    // operation of this press already in place.
    s.shared->lineEditOp.store(op);
    s.shared->lineEditRequests.fetch_add(1);
}

// The request carries the plane's name as well as its index, both taken from the list as it stands
// at the press. An index past the end, as when the list has shrunk since the rows were built,
// posts nothing.
void postPlaneRow(VrSession& s, int index, bool remove)
{
    VrShared& sh = *s.shared;
    SavedPlaneRequest request{remove, index, {}};
    {
        // This lock ends with its scope before the request mutex is taken, so the two are not held
        // together here and need no fixed order.
        std::lock_guard lock(sh.workPlanesMutex);
        if (index < 0 || std::size_t(index) >= sh.workPlanes.size()) return;
        request.name = sh.workPlanes[std::size_t(index)].name;
    }
    std::lock_guard lock(sh.savedPlaneRequestMutex);
    sh.savedPlaneRequests.push_back(std::move(request));
}

}  // namespace

// Coordinates are panel metres with y upwards. Any tab value other than 1 or 2 gives the MAIN
// layout, where linesSelected swaps the section toggle for the line edit, UNDO and REDO buttons.
void buildVrHandMenu(std::vector<VrPanelButton>& b, bool linesSelected, bool orthoOn, bool workPlaneOn, int tab,
                     bool sectionOn)
{
    b.clear();
    addTab(b, -0.21f, -0.075f, 50, "MAIN", tab == 0);
    addTab(b, -0.065f, 0.07f, 51, "GUIDES", tab == 1);
    addTab(b, 0.08f, 0.21f, 57, "PLANES", tab == 2);
    if (tab == 2) {
        addPin(b);
    } else if (tab == 1) {
        static const char* const casts[] = {"EXTEND", "PARALLEL", "PERP ENDS"};
        // Buttons are 0.132 wide on a pitch of 0.144, so the third spans x 0.078 to 0.21 and ends
        // flush with the row below. Their actions are 52, 53 and 54.
        for (int i = 0; i < 3; ++i)
            addPanelButton(b, -0.21f + 0.144f * float(i), 0.01f, -0.078f + 0.144f * float(i), 0.07f, 52 + i, casts[i],
                           false, 60, 76, 104);
        addPanelButton(b, -0.21f, -0.065f, 0.21f, -0.008f, 55, "CLEAR GUIDES", false, 96, 58, 58);
        addPin(b);
    } else {
        if (linesSelected) {
            static const char* const edits[] = {"DEL", "DUPL", "MIRR", "OFFS", "ARRAY", "LAYER"};
            // LAYER breaks the run of numbers, so the actions have a table of their own, which
            // must stay in step with the labels.
            static const int actions[] = {70, 71, 72, 73, 74, 90};
            for (int i = 0; i < 6; ++i)
                addPanelButton(b, -0.21f + 0.072f * float(i), 0.03f, -0.15f + 0.072f * float(i), 0.088f, actions[i],
                               edits[i], false, 70, 60, 96);
            addPanelButton(b, -0.21f, -0.04f, -0.06f, 0.016f, 80, "UNDO", false, 62, 68, 86);
            addPanelButton(b, 0.06f, -0.04f, 0.21f, 0.016f, 81, "REDO", false, 62, 68, 86);
        } else {
            addToggle(b, -0.21f, 0.03f, 0.21f, 0.088f, 68, sectionOn ? "SECTION: ON" : "SECTION: OFF", sectionOn);
        }
        addToggle(b, -0.21f, -0.112f, -0.075f, -0.056f, 41, "ORTHO", orthoOn);
        addToggle(b, -0.065f, -0.112f, 0.07f, -0.056f, 42, "PLANE", workPlaneOn);
        if (linesSelected)
            addPanelButton(b, 0.08f, -0.112f, 0.21f, -0.056f, 40, "DESEL", true, 40, 130, 70);
        else
            addPanelButton(b, 0.08f, -0.112f, 0.21f, -0.056f, 40, "DESEL", false, 62, 68, 86);
        addPin(b);
    }
    addPanelButton(b, -0.15f, 0.152f, -0.08f, 0.198f, 67, "HELP", false, 60, 70, 96);
    addPanelButton(b, 0.17f, 0.152f, 0.228f, 0.198f, 60, "X", false, 120, 55, 55);
}

void appendSavedPlaneRows(std::vector<VrPanelButton>& b, const std::vector<std::string>& names, int active)
{
    // The cap of seven also keeps the row actions, 120 + i and 140 + i, within their two ranges in
    // pressHandMenuButton.
    const int n = int(std::min<std::size_t>(names.size(), 7));
    if (n == 0) {
        // Action -1 matches no range or case when pressed, so this row is only a label.
        addPanelButton(b, -0.21f, 0.02f, 0.21f, 0.07f, -1, "(no saved planes)", false, 40, 44, 58);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Rows are 0.046 high on a pitch of 0.052, which leaves a gap of 0.006. Row 2, for
        // example, has its top at -0.029 and its bottom at -0.075.
        const float top = 0.075f - 0.052f * float(i), bottom = top - 0.046f;
        if (i == active)
            addPanelButton(b, -0.21f, bottom, 0.13f, top, 120 + i, names[std::size_t(i)], true, 40, 120, 160);
        else
            addPanelButton(b, -0.21f, bottom, 0.13f, top, 120 + i, names[std::size_t(i)], false, 60, 72, 100);
        addPanelButton(b, 0.145f, bottom, 0.21f, top, 140 + i, "X", false, 120, 55, 55);
    }
}

int handMenuButtonAt(const std::vector<VrPanelButton>& buttons, float x, float y)
{
    int found = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const VrPanelButton& b = buttons[i];
        // Both edges are inclusive and the scan does not stop at a hit, so a point on a border
        // shared by two buttons goes to the later one.
        if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) found = int(i);
    }
    return found;
}

// Row actions are ranges, 120 to 139 to activate and 140 to 159 to delete, and are tested first,
// so a new fixed action must stay outside them. An action gives the confirming pulse unless its
// case clears confirm.
void pressHandMenuButton(VrSession& s, const VrPanelButton& button)
{
    VrShared& sh = *s.shared;
    VrHandMenuState& m = s.panels.menu;
    const int a = button.action;
    bool confirm = true;
    if (a >= 120 && a < 140) {
        postPlaneRow(s, a - 120, false);
        showToast(s, "Work plane activated", 1.4);
    } else if (a >= 140 && a < 160) {
        postPlaneRow(s, a - 140, true);
        showToast(s, "Work plane deleted", 1.4);
    } else {
        switch (a) {
        case 40: clearLineSelection(s), confirm = false; break;
        // The mode cycles 0, 1, 2 and back to 0; 1 is the local angle lock and 2 the world axis
        // lock, as showOrthoToasts announces them.
        case 41: sh.orthoMode.store((sh.orthoMode.load() + 1) % 3), confirm = false; break;
        case 42: vrToolStep(s, 14, 1), confirm = false; break;
        case 50: m.tab = 0, confirm = false; break;
        case 51: m.tab = 1, confirm = false; break;
        case 57: m.tab = 2, confirm = false; break;
        case 52: case 53: case 54: {
            static const char* const done[] = {"Guides: extended selection", "Guides: parallel pair",
                                               "Guides: perpendicular at ends"};
            // The mode, 0 to 2, is stored before the counter rises and also picks the toast. The
            // request is counted even with no lines selected; only the toast differs.
            sh.guideCastMode.store(a - 52);
            sh.guideCastRequests.fetch_add(1);
            showToast(s, s.vrLineSel.empty() ? "Select lines to cast guides from" : done[a - 52], 1.6);
            break;
        }
        case 55:
            sh.clearGuidesRequests.fetch_add(1);
            showToast(s, "Guides cleared", 1.4);
            break;
        case 60: s.handMenuOpen = false, s.guidePanelOpen = false, confirm = false; break;
        case 66:
            m.pinned = !m.pinned;
            // The panel was placed from the head earlier in this frame, so the translation column
            // of its matrix and the head's orientation reproduce where it stands now, and pinning
            // does not make it jump.
            if (m.pinned) {
                m.pinnedPosition = glm::vec3(s.panels.handMenu[3]);
                m.pinnedOrientation = s.headOrient;
            }
            confirm = false;
            break;
        case 67: s.guidePanelOpen = !s.guidePanelOpen, confirm = false; break;
        case 68: sh.sectionEnabled.store(sh.sectionEnabled.load() ? 0 : 1), confirm = false; break;
        // The operation numbers do not follow the button order: DUPL is 1, ARRAY 2, MIRR 3 and
        // OFFS 4.
        case 70: postLineEdit(s, 0); break;
        case 71: postLineEdit(s, 1); break;
        case 72: postLineEdit(s, 3); break;
        case 73: postLineEdit(s, 4); break;
        case 74: postLineEdit(s, 2); break;
        // The selection holds indices into the line list, which undo and redo can change, so it is
        // dropped with either request.
        case 80: sh.vrUndoRequests.fetch_add(1), clearLineSelection(s); break;
        case 81: sh.vrRedoRequests.fetch_add(1), clearLineSelection(s); break;
        case 90: vrToolStep(s, 17, 1); break;
        default: confirm = false; break;
        }
    }
    if (confirm) vrHapticPulse(s, 1, 0.5f, 0.03f);
}

// The order matters: the panel is placed before the ray is tested against it, and the buttons are
// rebuilt before hover indexes them. drawHandMenu later reads the pointer, hover and trigger state
// left here.
void runHandMenu(VrSession& s)
{
    VrHandMenuState& m = s.panels.menu;
    if (!s.handMenuOpen) {
        // The press that closed the menu stays the menu's until it is let go.
        if (!s.buttons.now.trigger[1]) m.triggerHeld = false;
        return;
    }
    VrShared& sh = *s.shared;
    // Unpinned, the panel is placed afresh each frame, 0.6 ahead of the head and 0.05 below it, so
    // it follows the user.
    const glm::vec3 position = m.pinned ? m.pinnedPosition : s.headPos + 0.6f * s.headForward - 0.05f * s.headUp;
    const glm::quat orientation = m.pinned ? m.pinnedOrientation : s.headOrient;
    // Rotation is applied first, then translation, so column 2 is the panel's normal and column 3
    // its origin, as the ray test below reads them.
    s.panels.handMenu = glm::translate(glm::mat4(1), position) * glm::mat4_cast(orientation);

    buildVrHandMenu(m.buttons, !s.vrLineSel.empty() && m.tab == 0, sh.orthoMode.load() != 0,
                    s.plane.workPlaneActive, m.tab, sh.sectionEnabled.load() != 0);
    if (m.tab == 2) {
        std::vector<std::string> names;
        int active;
        {
            // The names are copied so that the rows are built without the lock, and it is released
            // before a press can take the same mutex in postPlaneRow.
            std::lock_guard lock(sh.workPlanesMutex);
            for (const WorkPlane& p : sh.workPlanes) names.push_back(p.name);
            active = sh.activePlane;
        }
        appendSavedPlaneRows(m.buttons, names, active);
    }

    // Cleared first, so an invalid hand or a ray that misses leaves no pointer from the frame
    // before.
    m.pointerOnPanel = false;
    m.pointerX = m.pointerY = 0;
    m.pointerHit = glm::vec3(0);
    if (s.handValid[1]) {
        const glm::vec3 start(s.handPose[1][3]);
        const glm::vec3 direction = glm::normalize(-glm::vec3(s.handPose[1][2]));
        const glm::vec3 normal = glm::normalize(glm::vec3(s.panels.handMenu[2]));
        const glm::vec3 origin(s.panels.handMenu[3]);
        const float d = glm::dot(direction, normal);
        // A ray almost parallel to the panel would divide by nearly zero, so it counts as a miss.
        if (std::abs(d) > 1e-5f) {
            const float t = glm::dot(origin - start, normal) / d;
            // A negative t is a plane behind the hand. A hand 0.6 in front of the panel and aimed
            // straight at it has d = -1 and a numerator of -0.6, so t = 0.6.
            if (t > 0) {
                m.pointerHit = start + t * direction;
                // The inverse takes the hit into panel coordinates, where the button rectangles
                // are defined, so x and y compare with them directly.
                const glm::vec4 local = glm::inverse(s.panels.handMenu) * glm::vec4(m.pointerHit, 1.0f);
                m.pointerX = local.x, m.pointerY = local.y;
                m.pointerOnPanel = true;
            }
        }
    }
    m.hover = m.pointerOnPanel ? handMenuButtonAt(m.buttons, m.pointerX, m.pointerY) : -1;

    const bool pressed = s.buttons.now.trigger[1];
    // Only the change from released to held counts, so a trigger pressed elsewhere and slid onto a
    // button does nothing.
    if (pressed && !m.triggerHeld && m.hover >= 0) {
        // Copied, so the action does not depend on a reference into the button list while it runs.
        const VrPanelButton button = m.buttons[std::size_t(m.hover)];
        pressHandMenuButton(s, button);
    }
    m.triggerHeld = pressed;
    // The light tick comes on entering a button; leaving stores -1, so coming back to the same
    // button ticks again.
    if (m.hover != m.lastHover && m.hover >= 0) vrHapticPulse(s, 1, 0.18f, 0.01f);
    m.lastHover = m.hover;
}

}  // namespace zelt
