/*
 * Runs the mouse and key gestures that move, rotate and scale the current cloud, as a state
 * machine advanced once per call of runCloudGizmo. CloudGizmoState remembers the mode between
 * frames, CloudGizmoInput carries the frame's keys and pointer, and CloudGizmoServices does the
 * picking, the transforms and the status text. One branch runs per frame: setting a pivot, the two
 * clicks that prepare a rotation, a key gesture, a handle drag, or the idle branch from which the
 * others start. A return of true means the input was used and should go to no other tool. A
 * transform opens with beginGesture, follows the pointer through gestureStep and closes with
 * endGesture, whose argument tells whether to cancel.
 */
#include "app/view/tools/cloud_gizmo.h"

#include <cmath>
#include <set>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

// In screen pixels and inclusive: a centre exactly 12 away still counts.
constexpr float kRotateCentreReach = 12.0f;
// Closer than this to the centre, a pixel of mouse movement swings the direction too far to serve
// as the start of a turn.
constexpr float kTurnStartMinimum = 8.0f;

// Gives "Move 3 selected clouds" for three, and "Move cloud" for one or none.
std::string cloudsWord(CloudGizmoServices& s, const char* verb)
{
    const int n = s.cloudsSelectedTogether();
    return std::string(verb) + (n > 1 ? " " + std::to_string(n) + " selected clouds" : " cloud");
}

bool cancelClick(const CloudGizmoInput& in) { return in.escape || in.rightClick; }

// Set pivot: the next cloud point clicked becomes a named pivot, active and armed.
bool setPivotBranch(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    if (cancelClick(in)) {
        st.setPivotArmed = false;
        s.setStatus("Set pivot: cancelled");
        return true;
    }
    // Returns true without a click too: while the mode is armed it owns the input, so nothing else
    // reacts under it.
    if (!in.leftClick || in.overToolbar) return true;
    // Set before the pick, so a press that hits nothing is also used up. runCloudGizmo clears it
    // at the next left release.
    st.pressConsumed = true;
    glm::dvec3 point;
    if (!s.pickCloudPoint(in.mouse, point)) {
        // A miss leaves setPivotArmed on, so the user can simply click again.
        s.setStatus("Set pivot: no cloud point under the cursor");
        return true;
    }
    const std::string name = s.addPivotAtPoint(point);
    // Armed even when the transform is locked; idleBranch then refuses the keys and handles with a
    // message.
    st.armed = true;
    st.setPivotArmed = false;
    s.setStatus("Pivot '" + name + "' set and armed -- G moves, R rotates, S scales the cloud" +
                (s.transformLocked() ? " (unlock the Transform first)" : ""));
    return true;
}

// First of the two clicks of a rotation. The nearest offered centre within reach wins, and a cloud
// point is tried when there is none, so a pivot is easy to hit inside a dense cloud.
bool rotateCentreBranch(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    if (cancelClick(in)) {
        st.rotatePickCentre = false;
        st.busy = false;
        s.setStatus("Rotate: cancelled");
        return true;
    }
    if (!in.leftClick || in.overToolbar) return true;
    st.pressConsumed = true;
    const RotateCentre* best = nullptr;
    // Starting at the reach makes one comparison do both jobs: with centres 10 and 4 pixels away
    // the second wins, and one 13 away is never taken.
    float bestDistance = kRotateCentreReach;
    // best points into this vector, so it must live until the label and position have been read.
    const std::vector<RotateCentre> candidates = s.rotateCentres();
    for (const RotateCentre& c : candidates) {
        const float d = glm::length(c.screen - in.mouse);
        if (d <= bestDistance) {
            bestDistance = d;
            best = &c;
        }
    }
    // Declared outside the test below because best may point to it afterwards.
    RotateCentre clicked;
    if (!best && s.pickCloudPoint(in.mouse, clicked.world)) {
        clicked.label = "the clicked point";
        best = &clicked;
    }
    if (!best) {
        s.setStatus("Rotate: no pivot or cloud point under the cursor -- click one, or Esc");
        return true;
    }
    st.rotatePickCentre = false;
    st.rotatePickStart = true;
    st.busy = true;
    st.centreChosen = true;
    st.centre = best->world;
    st.startChosen = false;
    s.setStatus("Rotate about " + best->label +
                ": now click where the turn starts -- any point, on a cloud or not (Esc cancels)");
    return true;
}

bool rotateStartBranch(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    if (cancelClick(in)) {
        st.rotatePickStart = false;
        st.centreChosen = false;
        st.busy = false;
        s.setStatus("Rotate: cancelled");
        return true;
    }
    if (!in.leftClick || in.overToolbar) return true;
    st.pressConsumed = true;
    glm::vec2 centreOnScreen;
    // If the centre cannot be projected, there is no distance to judge and the click is accepted.
    if (s.projectToScreen(st.centre, centreOnScreen) && glm::length(centreOnScreen - in.mouse) < kTurnStartMinimum) {
        s.setStatus("Rotate: click a little away from the centre -- that direction is where the turn starts (Esc cancels)");
        return true;
    }
    // With no start point to be had, the centre stands in for it and the rotation still begins.
    if (!s.turnStart(in.mouse, st.centre, st.start)) st.start = st.centre;
    st.rotatePickStart = false;
    // Modes are 1 move, 2 rotate and 3 scale. With axis at -1, keyGestureBranch turns about Z.
    st.mode = 2;
    st.axis = -1;
    st.busy = true;
    st.startChosen = true;
    s.beginGesture(2, &st.centre);
    st.pointerAtStart = in.mouse;
    // The release of this click is not the one that sets the turn.
    st.skipFirstRelease = true;
    s.setStatus(cloudsWord(s, "Rotate") +
                " (Z) by the mouse's angle from that direction: X / Y / Z pick the axis, hold Alt for fine motion, "
                "click or Enter sets, Esc cancels");
    return true;
}

// The common end of a key gesture. It clears the chosen centre as well, so a later move or scale
// does not restart about an old rotation centre.
void endKeyGesture(CloudGizmoState& st, CloudGizmoServices& s, bool cancel)
{
    s.endGesture(cancel);
    st.mode = 0;
    st.axis = -1;
    st.busy = false;
    st.skipFirstRelease = false;
    st.centreChosen = st.startChosen = false;
    s.setStatus(cancel ? "Cloud transform: cancelled" : "Cloud transform: set");
}

bool keyGestureBranch(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    if (cancelClick(in)) {
        endKeyGesture(st, s, true);
        return true;
    }
    if (in.leftRelease) {
        // A rotation begins on a press, so that press's own release is let through once. G and S
        // begin from the keyboard, and there the first release already sets the result.
        if (st.skipFirstRelease) {
            st.skipFirstRelease = false;
        } else {
            endKeyGesture(st, s, false);
            return true;
        }
    }
    if (in.enter) {
        endKeyGesture(st, s, false);
        return true;
    }
    if (!in.textFocus) {
        const bool pressed[3] = {in.x, in.y, in.z};
        for (int a = 0; a < 3; ++a)
            if (pressed[a]) {
                // The same key again frees the axis; another key switches to it.
                st.axis = st.axis == a ? -1 : a;
                // Each lock restarts from the transform the gesture began with.
                s.beginGesture(st.mode, st.centreChosen ? &st.centre : nullptr);
            }
    }
    // A move without a lock is sent as kind 4, while rotate and scale without one use axis 2. So G
    // then Y gives kind 1 on axis 1, and a fresh rotation gives kind 2 on axis 2.
    const int kind = st.mode == 1 ? (st.axis < 0 ? 4 : 1) : st.mode;
    s.gestureStep(kind, st.axis < 0 ? 2 : st.axis, in.mouse, in.alt);
    return true;
}

bool handleDragBranch(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    // Esc alone cancels a drag; a right click does not, unlike in the key gestures.
    if (in.escape) {
        if (st.ctrlMovesPivot) s.restorePivot();
        st.ctrlMovesPivot = false;
        s.endGesture(true);
        st.handle = -1;
        st.busy = false;
        // The button is still down after Esc, so the rest of this press is marked as used until
        // its release.
        st.pressConsumed = true;
        s.setStatus("Cloud transform: cancelled");
        return true;
    }
    if (in.leftDown) {
        // Handles 0 to 2 are arrows, 3 to 5 rings and the rest scale. Handle 4 gives kind 2 on
        // axis 1, handle 6 gives kind 3.
        const int kind = st.handle < 3 ? 1 : st.handle < 6 ? 2 : 3;
        const int axis = st.handle < 6 ? st.handle % 3 : 2;
        if (st.ctrlMovesPivot) s.movePivotOnly(axis, in.mouse, in.alt);
        else s.gestureStep(kind, axis, in.mouse, in.alt);
        return true;
    }
    // Released: the drag is set.
    const bool pivotOnly = st.ctrlMovesPivot;
    // Cleared after its value was copied for the status text, so that the next drag moves the
    // cloud again.
    st.ctrlMovesPivot = false;
    s.endGesture(false);
    st.handle = -1;
    st.busy = false;
    s.setStatus(pivotOnly ? "Pivot moved (the cloud stayed)" : "Cloud transform: set");
    return true;
}

bool idleBranch(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    // False hands the frame's input on to the view's other tools.
    if (!s.hasCurrentCloud() || in.otherToolActive || in.overToolbar) return false;
    const bool locked = s.transformLocked();
    if (!in.textFocus && !in.ctrl && !in.alt) {
        // Without an armed gizmo, G and R work on the current cloud when it is shown and no
        // drawing objects are selected, since the same keys would otherwise be meant for those. S
        // needs the gizmo armed.
        const bool free = s.cloudShown() && s.drawingSelectionEmpty();
        const bool g = in.g && (st.armed || free);
        const bool r = in.r && (st.armed || (free && !locked));
        const bool sc = in.s && st.armed;
        // With the lock on and the gizmo not armed, G gives this refusal, but R was not accepted
        // above and goes on to other tools.
        if ((g || r || sc) && locked) {
            s.setStatus(kTransformLockedText);
            return true;
        }
        if (r) {
            st.rotatePickCentre = true;
            st.busy = true;
            st.hoverFound = false;
            // A position no mouse can have, so the hover kept from an earlier rotation matches
            // nothing.
            st.hoverPointer = glm::vec2(-1e9f);
            s.setStatus(cloudsWord(s, "Rotate") +
                        ": click the centre -- a pivot point, or any cloud point -- then where the turn starts (Esc cancels)");
            return true;
        }
        if (g || sc) {
            st.mode = g ? 1 : 3;
            st.axis = -1;
            st.busy = true;
            s.beginGesture(st.mode, nullptr);
            st.pointerAtStart = in.mouse;
            s.setStatus(g ? cloudsWord(s, "Move") +
                                ": X / Y / Z lock an axis, hold Alt for fine motion, click or Enter sets, Esc cancels"
                          : cloudsWord(s, "Scale") +
                                " about the pivot: hold Alt for fine motion, click or Enter sets, Esc cancels");
            return true;
        }
    }
    if (!in.leftClick) return false;
    if (s.pivotsShown()) {
        const int pivot = s.namedPivotAt(in.mouse);
        if (pivot >= 0) {
            const std::string name = s.activatePivot(pivot);
            st.armed = true;
            s.setStatus("Pivot '" + name + "' active (gizmo armed)");
            st.pressConsumed = true;
            return true;
        }
    }
    // An armed gizmo can be released at its centre even when pivots are hidden; otherwise hiding
    // them would leave the click without effect.
    if (s.onGizmoCentre(in.mouse) && (s.pivotsShown() || st.armed)) {
        st.armed = !st.armed;
        s.setStatus(st.armed ? "Pivot gizmo armed: drag an arrow / ring / cube, or G / R / S (Esc disarms)"
                             : "Pivot gizmo released");
        st.pressConsumed = true;
        return true;
    }
    if (st.armed) {
        const int hit = s.gizmoHandleAt(in.mouse);
        if (hit >= 0) {
            st.pressConsumed = true;
            if (locked) {
                s.setStatus(kTransformLockedText);
                return true;
            }
            st.handle = hit;
            st.busy = true;
            // Ctrl changes the meaning of the arrows alone; on a ring or cube the cloud transforms
            // as usual.
            st.ctrlMovesPivot = in.ctrl && hit < 3;
            if (st.ctrlMovesPivot) s.setStatus("Ctrl: moving the PIVOT along the axis -- the cloud stays");
            // Saved before the drag changes anything, because handleDragBranch restores this pivot
            // when Esc ends a Ctrl drag.
            s.savePivot();
            s.beginGesture(hit < 3 ? 1 : hit < 6 ? 2 : 3, nullptr);
            return true;
        }
    }
    // Comes before the other clouds' hubs, so a press on a control point does not also switch the
    // current cloud.
    if (s.controlPointAt(in.mouse)) {
        st.pressConsumed = true;
        return true;
    }
    if (!s.pivotsShown()) return false;
    const int other = s.otherCloudHubAt(in.mouse);
    if (other < 0) return false;
    st.pressConsumed = true;
    // Shift changes the group and keeps the current cloud and the armed gizmo; a plain click
    // switches clouds and disarms.
    if (in.shift) {
        const int together = s.toggleSelectedTogether(other);
        s.setStatus(std::to_string(together) + " clouds selected (Shift+click on a pivot adds or removes one)");
        return true;
    }
    st.armed = false;
    s.setStatus("Selected " + s.selectCloudByHub(other) + " (its cloud centre pivot)");
    return true;
}

}  // namespace

bool runCloudGizmo(CloudGizmoState& st, const CloudGizmoInput& in, CloudGizmoServices& s)
{
    // Cleared ahead of the branches, so one that uses up a press in this same frame can set it
    // again.
    if (in.leftRelease) st.pressConsumed = false;
    if (s.pivotsShown()) {
        const int pointed = s.cloudHubAt(in.mouse);
        // Kept with its frame number and not reset when nothing is pointed at, so a reader must
        // compare the frame to know whether it is current.
        if (pointed >= 0) st.pointedCloud = pointed, st.pointedFrame = in.frame;
    }
    if (!s.hasCurrentCloud()) {
        // Nothing to work on: every mode ends.
        st.setPivotArmed = st.rotatePickCentre = st.rotatePickStart = st.armed = false;
        st.mode = 0;
        st.handle = -1;
        st.busy = false;
        return false;
    }
    // The order matters: the modes that wait for a click are tested before a running gesture, and
    // idleBranch is reached when no mode is on.
    if (st.setPivotArmed) return setPivotBranch(st, in, s);
    if (st.rotatePickCentre) return rotateCentreBranch(st, in, s);
    if (st.rotatePickStart) return rotateStartBranch(st, in, s);
    if (st.mode != 0) return keyGestureBranch(st, in, s);
    if (st.handle != -1) return handleDragBranch(st, in, s);
    return idleBranch(st, in, s);
}

// Gives the lowest free number, so gaps are filled: with "Pivot 1" and "Pivot 3" in use the result
// is "Pivot 2". The loop ends because the list of used names is finite.
std::string nextPivotName(const std::vector<std::string>& names)
{
    const std::set<std::string> used(names.begin(), names.end());
    for (std::size_t n = 1;; ++n) {
        std::string name = "Pivot " + std::to_string(n);
        if (!used.count(name)) return name;
    }
}

}  // namespace zelt
