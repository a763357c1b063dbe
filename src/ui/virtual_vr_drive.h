#pragma once
// The "Virtual VR drive" group of the VR mirror panel: while a session runs against the simulated headset, its
// head, right-hand aim, sticks, triggers, grips and buttons come from these controls.

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

void drawVirtualVrDrive(VrShared& shared);

}  // namespace zelt::ui
