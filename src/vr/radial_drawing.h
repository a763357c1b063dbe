#pragma once
// The open ring drawn as a disc menu at the left hand, facing the way the headset faces: a tinted disc, one
// chip per entry, the caption, a wedge towards the entry under the stick, and the chips' labels.
#include "vr/radial_menus.h"
#include "vr/text_atlas.h"
#include "vr/vr_vertex.h"

#include <string>
#include <vector>

namespace zelt {

// A ring's own colour and caption.
struct VrRingStyle {
    std::uint8_t r, g, b;
    const char* caption;
};
VrRingStyle ringStyle(VrRadial ring);
// The label of entry `i`; a CLASS entry prefers its own name, then the class's short name, then "CLS <code>".
std::string radialEntryLabel(const VrSession& session, VrRadial ring, int i);
// The entry in force (TOOL, SELECT, EDIT; -1 for none) and whether entry i shows as on.
int radialEntryInForce(const VrSession& session, VrRadial ring);
bool radialEntryOn(const VrSession& session, VrRadial ring, int i);
// The centre of sector i of n on the ring's plane.
glm::vec2 radialEntryCentre(int i, int n);

// The ring's triangles and labels in its own plane; nothing while no ring is open or the left hand is lost.
void buildRadialMenu(const VrSession& session, std::vector<VrVertex>& triangles, std::vector<VrTextVertex>& text);
// Fills radialBuffer, radialTextBuffer and the ring's placement for this frame.
void drawRadialMenu(VrSession& session);

}  // namespace zelt
