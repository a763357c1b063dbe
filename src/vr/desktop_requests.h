#pragma once
// The requests the desktop (or the hand menu) posts for the session to serve each frame: a view handed over
// (a project opened), the session's own view published back for the project to save, and edit operations on
// the lines selected in the headset.
namespace zelt {

struct VrSession;

// Takes a handed-over view (scale clamped into the session's bounds), then publishes the session's own.
void serveViewHandOver(VrSession& session);
// Applies the posted edit operation to the VR line selection (and, for a delete, the selected drawing points)
// as one undo step; a refusal shows its reason for 2 s.
void serveLineEdit(VrSession& session);

// Both, in that order, once a frame.
void serveDesktopRequests(VrSession& session);

}  // namespace zelt
