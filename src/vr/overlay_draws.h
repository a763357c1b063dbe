#pragma once
// Everything the scene pass draws after the cloud, in its fixed order: overlays, controllers, faces, the
// drawing's tubes and thin lines, guides, shared lists, markers, then the panels and texts. A list whose
// count is 0 this frame records no draw.
#include "vr/session_record.h"

#include <array>

namespace zelt {

// Line widths of the drawing's thin-line passes for the device.
struct VrLineWidths {
    float width = 1.0f, outline = 1.0f;
};
VrLineWidths drawingLineWidths(float lineThickness, float lineMinPx, bool wideLines, float maxLineWidth);
// The cursor's line width: min(max(cursorThickness, 1), maxLineWidth) with wide lines, else 1.
float cursorLineWidth(float cursorThickness, bool wideLines, float maxLineWidth);
// The pointer ray's width: 3 where the device draws wide lines (within its limit), else 1.
float rayLineWidth(bool wideLines, float maxLineWidth);

// One thin-line pass of the drawing's lines, as recorded (for tests of the pass order).
struct VrLinePass {
    VkPipeline pipeline;
    float width;
    float tint[4];
    bool flatten;
    float alphaMultiplier;
};
std::vector<VrLinePass> drawingLinePasses(const VrSession& session);

// The right controller's tint: purple while a drawing point is dragged, else green while the pointer is snapped,
// else yellow while the drawing tool has placed points; else none (tint.a 0 keeps the mesh's own colours).
std::array<float, 4> rightControllerTint(const VrSession& session);

// Records rows 1 .. 24 of the eye's scene pass.
void recordOverlayDraws(VrSession& session, VkCommandBuffer cmd);

}  // namespace zelt
