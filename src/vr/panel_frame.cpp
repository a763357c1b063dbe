/*
 * Runs the panel steps of a frame one after another on the same session, the hand menu first.
 */
#include "vr/panel_frame.h"

#include "vr/controller_guide.h"
#include "vr/hand_menu.h"
#include "vr/hand_menu_panel.h"
#include "vr/radial_drawing.h"
#include "vr/session_record.h"

namespace zelt {

void buildPanels(VrSession& s)
{
    runHandMenu(s);
    drawHandMenu(s);
    showOrthoToasts(s);
    drawRadialMenu(s);
    drawControllerGuideAndWristHud(s);
}

}  // namespace zelt
