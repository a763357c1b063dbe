// Cloud undo and the frame origin, links and bundles: cloud steps on the shared undo stacks (re-applied as
// relative changes), the shared float frame's origin moves, and carrying a bundle with a moved cloud.
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_bake.h"
#include "cloud/cloud_reorigin.h"

namespace zelt {

// Call this after the cloud has moved: the slot's present pose becomes the step's end and `before`
// its start. A move whose net change is the identity leaves no step, so an abandoned or returned
// drag adds nothing to the undo stack. The step carries the current undoGroup, as do the steps of
// linked clouds pushed under the same group.
void CloudList::pushCloudPoseUndo(int index, const PoseMatrix& before, const std::string& label)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = clouds[std::size_t(index)];
    if (poseIsIdentity(multiplyPoses(slot.pose, inversePose(before)))) return;
    UndoStep step;
    step.kind = UndoCloudPose;
    step.cloudId = slot.id;
    step.cloudName = slot.name;
    step.label = label;
    step.poseBefore = before;
    step.poseAfter = slot.pose;
    step.group = undoGroup;
    app.document.history.pushUndo(std::move(step));
}

// Only looks at the top of the stack and pops nothing, so a refused step stays there for a later
// try. `word` picks the stack as well as the message: exactly "Undo" means the undo stack,
// anything else the redo stack. True means refused, with the reason already in the status line.
bool CloudList::cloudMoveRefused(const char* word)
{
    UndoHistory& history = app.document.history;
    const std::vector<UndoStep>& stack = std::string(word) == "Undo" ? history.undoStack : history.redoStack;
    if (stack.empty() || stack.back().kind != UndoCloudPose) return false;
    const UndoStep& top = stack.back();
    std::string text;
    if (app.document.viewActions.cloudGestureRunning() || gestureCloud >= 0 || app.loader.running.load() || loadTargetSlotId != 0 ||
        cloudSaveJob.busy.load())
        text = std::string(word) + ": finish the cloud gesture (or wait for the load) first";
    // A frame-origin step that cannot move the origin stays where it is, so a later redo cannot move it twice.
    else if ((top.originShift[0] != 0 || top.originShift[1] != 0 || top.originShift[2] != 0) && app.vrSession->sessionRunning())
        text = std::string(word) + ": the frame cannot move while VR runs -- stop VR first";
    if (text.empty()) return false;
    app.shared.setStatus(text);
    return true;
}

// Carries out the one step the history has left pending, in the direction given by cloudStepUndo.
// A step either moves the frame origin or changes one cloud's pose, never both, since the origin
// branch returns early.
void CloudList::applyCloudUndoStep()
{
    UndoHistory& history = app.document.history;
    if (!history.cloudStepPending) return;
    // Cleared before anything can fail, so a step that cannot be applied is reported once and not
    // tried again on the next call.
    history.cloudStepPending = false;
    const UndoStep step = history.pendingCloudStep;
    const bool undo = history.cloudStepUndo;
    const std::string word = undo ? "Undo" : "Redo";
    int index = slotIndexForId(step.cloudId);
    // A slot without an octree counts as not open. An origin step still runs with -1: then no
    // cloud is kept and the loaded ones all give up the shift.
    if (index >= 0 && !clouds[std::size_t(index)].octree) index = -1;
    if (step.originShift[0] != 0 || step.originShift[1] != 0 || step.originShift[2] != 0) {
        const double sign = undo ? -1.0 : 1.0;
        const double o[3] = {sign * step.originShift[0], sign * step.originShift[1], sign * step.originShift[2]};
        if (shiftFrameOrigin(o, index)) {
            farCloudWarning.clear();
            app.shared.setStatus(word + ": the frame origin moved " + (undo ? "back" : "again") + " (" + step.cloudName +
                                 "'s " + step.label + ")");
        } else {
            app.shared.setStatus(word + ": the frame cannot move while VR runs -- stop VR first");
        }
        return;
    }
    if (index < 0) {
        app.shared.setStatus(word + ": '" + step.cloudName + "' is no longer open");
        return;
    }
    CloudSlot& slot = clouds[std::size_t(index)];
    // A relative change, so the step stays right after the frame origin or other clouds moved since.
    const PoseMatrix change = undo ? multiplyPoses(step.poseBefore, inversePose(step.poseAfter))
                                   : multiplyPoses(step.poseAfter, inversePose(step.poseBefore));
    std::string error;
    if (!slot.setPoseMatrix(multiplyPoses(change, slot.pose), &error)) {
        app.shared.setStatus(word + ": " + error);
        return;
    }
    const bool following = followBundle;
    // moveBundleWith pushes a separate step for each linked cloud it moves, so bundle following is
    // off here; otherwise the partners would be carried now and moved again by their own steps.
    followBundle = false;
    applyCloudTransform(index, false);
    followBundle = following;
    farCloudWarning.clear();
    app.shared.setStatus(word + ": '" + slot.name + "' " + step.label + (undo ? " taken back" : " again"));
}

// Moves the shared origin by `o` in world units while the clouds other than `keep` stay where they
// are in the world. `keep` is a slot index, or -1 for none. With cloudMin 1000, a point at 5 and o
// = 10, another cloud becomes 1010 and -5, still 1005, while the kept one becomes 1010 and 5, so
// 1015. The VR check comes before any change, so false means nothing moved.
bool CloudList::shiftFrameOrigin(const double o[3], int keep)
{
    if (app.vrSession->sessionRunning()) return false;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        CloudSlot& slot = clouds[i];
        if (!slot.octree) continue;
        LoadedOctree& c = *slot.octree;
        if (int(i) == keep) {
            // Its points keep their floats: with the origin it moves by o in the world.
            for (int a = 0; a < 3; ++a) c.cloudMin[a] += o[a];
            continue;
        }
        // Points, kept positions of filter-hidden points, nodes and bounds lose o.
        const double origin[3] = {c.cloudMin[0] + o[0], c.cloudMin[1] + o[1], c.cloudMin[2] + o[2]};
        reoriginCloudPoints(c, origin);
        // Points a delete or a crop put aside come back where the others now are.
        PoseMatrix move = kIdentityPose;
        // Elements 12 to 14 of a pose hold its translation.
        for (int a = 0; a < 3; ++a) move[std::size_t(12 + a)] = -o[a];
        moveEditHistory(int(i), move);
        for (int a = 0; a < 3; ++a) {
            // Pose and position hold the same translation separately, so both must lose `o` or
            // they would disagree.
            slot.pose[std::size_t(12 + a)] -= o[a];
            slot.position[a] -= o[a];
        }
        app.document.changed(slot.octree);
    }
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        for (WorkPlane& plane : app.shared.workPlanes) {
            if (plane.locked && plane.name == "ORIGIN") continue;  // stays at the frame origin
            for (int a = 0; a < 3; ++a) plane.frame[std::size_t(12 + a)] -= o[a];
        }
    }
    // The live work plane is a separate float copy under its own mutex, so it is shifted as well
    // as the list. Its normal needs no change, since the origin move is a pure translation.
    if (app.shared.workPlaneOn.load()) {
        std::lock_guard lock(app.shared.workPlaneMutex);
        for (int a = 0; a < 3; ++a) app.shared.workPlaneOrigin[std::size_t(a)] -= float(o[a]);
    }
    return true;
}

// Groups clouds joined directly or through other clouds, taking the links one at a time. Links
// 1-2, 3-4 and 2-3 first make bundles {1,2} and {3,4}; the third link then merges them into
// {1,2,3,4} and leaves the second list empty. A link inside one bundle changes nothing.
CloudBundles CloudList::computeBundles() const
{
    CloudBundles b;
    for (const CloudLink& link : cloudLinks) {
        auto ia = b.bundleOf.find(link.cloudA), ib = b.bundleOf.find(link.cloudB);
        if (ia == b.bundleOf.end() && ib == b.bundleOf.end()) {
            const int n = int(b.lists.size());
            b.bundleOf[link.cloudB] = n;
            b.bundleOf[link.cloudA] = n;
            b.lists.push_back({link.cloudA, link.cloudB});
        } else if (ia == b.bundleOf.end()) {
            b.bundleOf[link.cloudA] = ib->second;
            b.lists[std::size_t(ib->second)].push_back(link.cloudA);
        } else if (ib == b.bundleOf.end()) {
            b.bundleOf[link.cloudB] = ia->second;
            b.lists[std::size_t(ia->second)].push_back(link.cloudB);
        } else if (ia->second != ib->second) {
            // Both indices are copied first because the loop rewrites the map entry that `ib`
            // points to.
            const int i = ia->second, j = ib->second;
            for (std::uint64_t id : b.lists[std::size_t(j)]) {
                b.bundleOf[id] = i;
                b.lists[std::size_t(i)].push_back(id);
            }
            // Emptied but not erased, so the indices held in bundleOf for later bundles stay
            // valid.
            b.lists[std::size_t(j)].clear();
        }
    }
    int number = 0;
    // Shown numbers start at 1 and skip merged-away lists, which get 0: lists of sizes 4, 0 and 2
    // are numbered 1, 0 and 2.
    for (const auto& list : b.lists) b.numbers.push_back(list.empty() ? 0 : ++number);
    return b;
}

// Call after the cloud at `index` has its new pose, with its old one in poseBefore. The other
// open, unlocked members get the same change, which keeps the bundle rigid. Returns how many
// stayed behind because they are locked.
int CloudList::moveBundleWith(int index, std::uint64_t ontoId, const PoseMatrix& poseBefore,
                              std::map<std::uint64_t, PoseMatrix>* startPoses, std::vector<std::uint64_t>* movedIds,
                              const std::string& label)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return 0;
    const CloudBundles b = computeBundles();
    const std::uint64_t movedId = clouds[std::size_t(index)].id;
    const auto own = b.bundleOf.find(movedId);
    if (own == b.bundleOf.end()) return 0;
    // When the cloud was moved onto a member of its own bundle, the two are meant to shift against
    // each other, so nobody follows.
    if (auto onto = b.bundleOf.find(ontoId); onto != b.bundleOf.end() && onto->second == own->second) return 0;
    // Multiplied from the left, the change acts in the shared frame: if the moved cloud went from
    // x = 2 to 5, a partner at 10 goes to 13, and a turn swings partners round the same centre.
    const PoseMatrix change = multiplyPoses(clouds[std::size_t(index)].pose, inversePose(poseBefore));
    int locked = 0;
    const bool following = followBundle;
    followBundle = false;
    for (std::uint64_t id : b.lists[std::size_t(own->second)]) {
        if (id == movedId) continue;
        int j = -1;
        for (std::size_t k = 0; k < clouds.size(); ++k)
            if (clouds[k].octree && clouds[k].id == id) {
                j = int(k);
                break;
            }
        if (j < 0) continue;
        CloudSlot& slot = clouds[std::size_t(j)];
        if (slot.locked) {
            ++locked;
            continue;
        }
        const PoseMatrix before = slot.pose;
        // try_emplace keeps an entry that is already there, so over repeated calls with one map
        // the first start pose survives.
        if (startPoses) startPoses->try_emplace(id, before);
        if (!slot.setPoseMatrix(multiplyPoses(change, slot.pose))) continue;
        applyCloudTransform(j, false);
        pushCloudPoseUndo(j, before, label);
        if (movedIds) movedIds->push_back(id);
    }
    followBundle = following;
    return locked;
}

}  // namespace zelt
