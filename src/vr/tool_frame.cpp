/*
 * Splits a VR frame's input work in two: the first half reads the controllers, the second acts on
 * that reading and rebuilds markers and overlays last.
 */
#include "vr/tool_frame.h"

#include "scene/vr_shared.h"
#include "vr/grip_drag.h"
#include "vr/markers.h"
#include "vr/mesh_edit_headset.h"
#include "vr/scene_overlays.h"
#include "vr/session_record.h"

namespace zelt {

void runControllerInput(VrSession& s)
{
    sampleButtons(s);
    runRadialMenus(s);
    // Read before and after the gesture, so a frame in which guiding starts or ends counts too.
    s.dispatch.guideThisFrame = s.plane.guideMode;
    runGuideGesture(s, s.buttons.now.trigger[0], s.buttons.now.trigger[1]);
    s.dispatch.guideThisFrame = s.dispatch.guideThisFrame || s.plane.guideMode;
    if (radialHoldsLeftStick(s)) s.leftStickXY = glm::vec2(0);
}

void runToolStepFrame(VrSession& s)
{
    VrShared& shared = *s.shared;
    takeWorkPlaneFromView(s);
    updatePlaneFoot(s);
    snapRightTip(s);
    runMeshEditHeadset(s);
    dispatchButtons(s);
    runGripDrag(s);
    const std::uint64_t toggles = shared.planToggleRequests.load();
    // The first frame only records the counter; several requests between two frames cause one
    // call.
    if (s.dispatch.planTogglesSeen && toggles != s.dispatch.lastPlanToggle) vrToolStep(s, 14, 1);
    s.dispatch.lastPlanToggle = toggles;
    s.dispatch.planTogglesSeen = true;
    shared.vrPlacedPointCount.store(std::int32_t(s.snap.placedPoints.size()));
    buildMarkers(s);
    uploadMarkerInstances(s);
    buildToolOverlays(s);
}

}  // namespace zelt
