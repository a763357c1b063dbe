#pragma once
// The hand menu drawn: its background, buttons, pointer dot and labels, the slider block of the MAIN tab
// (point size, scale, line thickness, grid spacing, section position) that the pointer drags while the
// trigger is held; the pointer's ray; and the toasts of an ortho-mode change.
#include "vr/panel_builders.h"
#include "vr/text_atlas.h"

#include <vector>

namespace zelt {

struct VrSession;

struct VrSliderRow {
    int id;
    float y, minimum, maximum, value;
    const char* label;
};
// The rows shown this frame: none unless the MAIN tab shows with no drawing line selected; SECT only while
// the section is on.
std::vector<VrSliderRow> handMenuSliderRows(const VrSession& session);
// While the pointer is on the panel and the trigger held: the row under the pointer takes its value.
void dragHandMenuSliders(VrSession& session, std::vector<VrSliderRow>& rows);
// The panel's bottom edge for a number of slider rows.
float handMenuBottom(std::size_t rows);
// The panel's triangles and labels in panel metres.
void buildHandMenuPanel(const VrSession& session, const std::vector<VrSliderRow>& rows,
                        std::vector<VrVertex>& triangles, std::vector<VrTextVertex>& text);
// The two ray vertices in stage space; false when no ray shows.
bool pointerRay(const VrSession& session, VrVertex out[2]);
// Shows the toast of an ortho mode changed since the last frame.
void showOrthoToasts(VrSession& session);

// The hand menu's sliders and drawing, the ray and the ortho toasts of this frame.
void drawHandMenu(VrSession& session);

}  // namespace zelt
