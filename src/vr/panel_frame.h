#pragma once
// The panels of one frame, in the scene build: the hand menu (its buttons, pointer and sliders), the ortho
// toasts, the open ring, the controller guide and the wrist HUD, and the pointer ray.
namespace zelt {

struct VrSession;

void buildPanels(VrSession& session);

}  // namespace zelt
