#pragma once
// The two small panels that say what the controllers do: the controller guide in front of the head (a
// schematic of each controller and one row per button, the right one with the user's bindings) and the wrist
// HUD above the left controller (the tool, the colour, and chips the right pointer clicks).
#include "vr/text_atlas.h"
#include "vr/vr_vertex.h"

#include <string>
#include <vector>

namespace zelt {

struct VrSession;
class VrShared;

// The display name of a controller action code; empty for codes without one.
const char* vrButtonActionName(int code);
// The tap binding of a button slot, " / " and its hold binding when that is set; "-" when both are empty.
std::string controllerGuideActionText(const VrShared& shared, int slot);
// The tool name the wrist HUD shows for `drawTool`.
const char* wristToolName(int tool);

struct VrPanelLists {
    std::vector<VrVertex> triangles;
    std::vector<VrTextVertex> text;
};
// The schematic controller centred on (x, y); the right one shows no system button on Touch controllers.
void drawControllerDiagram(VrPanelLists& out, const VrTextAtlas& atlas, float x, float y, bool right,
                           int controllerKind);
// The whole guide panel (metres, in front of the head).
void buildControllerGuide(const VrSession& session, VrPanelLists& out);
// The wrist HUD in its own units; `hover` is the chip under the right pointer (-1 none).
void buildWristHud(const VrSession& session, int hover, VrPanelLists& out);

// The wrist HUD shows while the left hand is tracked, no ring is open and the HUD is switched on.
bool wristHudShown(const VrSession& session);

// Fills the guide's and the wrist HUD's buffers and the guide's placement for this frame (counts 0 when hidden).
void drawControllerGuideAndWristHud(VrSession& session);

}  // namespace zelt
