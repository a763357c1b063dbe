#pragma once
// The hand menu: a panel in front of the user with three tabs (MAIN, GUIDES, PLANES), worked with the right
// pointer and trigger. Every frame while it is open its buttons are rebuilt, the panel is placed, the button
// under the pointer found, and a fresh trigger press carries out that button's action.
#include "vr/panel_builders.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace zelt {

struct VrSession;

// The fixed buttons of a tab; the PLANES tab's rows are appended by appendSavedPlaneRows.
void buildVrHandMenu(std::vector<VrPanelButton>& buttons, bool linesSelected, bool orthoOn, bool workPlaneOn, int tab,
                     bool sectionOn);
// One row per saved plane (the first seven), the active one lit; a label when there are none.
void appendSavedPlaneRows(std::vector<VrPanelButton>& buttons, const std::vector<std::string>& names, int activeIndex);
// The index of the button holding (x, y), the last such in list order; -1 none.
int handMenuButtonAt(const std::vector<VrPanelButton>& buttons, float x, float y);
// Carries out one button's action.
void pressHandMenuButton(VrSession& session, const VrPanelButton& button);

// Places the menu, rebuilds its buttons, finds the pointer on it and acts on a fresh trigger press.
void runHandMenu(VrSession& session);

}  // namespace zelt
