#pragma once
// Dragging the grips of the headset's selection with the right trigger: a point grip moves its drawing point,
// a centre grip its whole entity; faces on moved points follow at the release, which records one undo step.
namespace zelt {

struct VrSession;

// The frame's drag, after the button dispatch.
void runGripDrag(VrSession& session);
// "Cancel drawing" during a drag: the drawing as it was at the press, the selection restored.
void cancelGripDrag(VrSession& session);

}  // namespace zelt
