// The markers of the snap kinds: each drawn twice, a dark halo first, then in the kind's colour, with the
// kind's label beside it.
#include <algorithm>

#include "cad/projected_cad_view.h"
#include "ui/cad_console_panels.h"

namespace zelt {
namespace {

// One drawing pass around the point at. Shapes are given as pixel offsets from it, and colour and
// thickness belong to the pen, so drawMarker describes a shape once and serves both the halo and
// the coloured pass.
struct Pen {
    ImDrawList* list;
    ImVec2 at;
    ImU32 colour;
    float thickness;
    ImVec2 p(float x, float y) const { return ImVec2(at.x + x, at.y + y); }
    // scale thins a stroke in proportion in both passes: 0.75 makes the 4 px halo 3 px and the 2
    // px colour 1.5 px.
    void line(float x0, float y0, float x1, float y1, float scale = 1.0f) const
    {
        list->AddLine(p(x0, y0), p(x1, y1), colour, thickness * scale);
    }
    void square(float x0, float y0, float x1, float y1, float scale = 1.0f) const
    {
        list->AddRect(p(x0, y0), p(x1, y1), colour, 0.0f, 0, thickness * scale);
    }
    void circle(float x, float y, float r) const { list->AddCircle(p(x, y), r, colour, 24, thickness); }
    // Filled, so the pen's thickness has no effect: at an equal radius the coloured pass covers
    // the halo completely.
    void disc(float x, float y, float r) const { list->AddCircleFilled(p(x, y), r, colour, 16); }
    // A four-sided polygon whose first corner lies at angle 0, so its corners point right, down,
    // left and up.
    void diamond(float r) const { list->AddNgon(at, r, colour, 4, thickness); }
};

// Indexes the table without a check: kind must be 0 to 18, which drawSnapMarker ensures by
// clamping.
ImU32 kindColour(int kind)
{
    static const ImU32 colours[19] = {
        IM_COL32(0, 230, 255, 255),   IM_COL32(255, 210, 60, 255),  IM_COL32(255, 150, 60, 255),
        IM_COL32(235, 235, 245, 255), IM_COL32(140, 200, 255, 255), IM_COL32(110, 165, 255, 255),
        IM_COL32(255, 120, 210, 255), IM_COL32(120, 255, 170, 255), IM_COL32(120, 255, 170, 255),
        IM_COL32(255, 176, 176, 255), IM_COL32(160, 240, 160, 255), IM_COL32(240, 208, 144, 255),
        IM_COL32(127, 212, 255, 255), IM_COL32(230, 230, 160, 255), IM_COL32(120, 255, 170, 255),
        IM_COL32(120, 255, 170, 255), IM_COL32(120, 255, 170, 255), IM_COL32(208, 160, 255, 255),
        IM_COL32(0, 230, 255, 255)};
    return colours[kind];
}

// The pen already carries the halo's colour and width; the halo flag is needed only where a filled
// disc must differ between the passes.
void drawMarker(const Pen& pen, int kind, bool halo)
{
    switch (kind) {
    case 0: pen.square(-6, -6, 6, 6); break;
    case 1:
        pen.line(0, -6, -6, 6);
        pen.line(-6, 6, 6, 6);
        pen.line(6, 6, 0, -6);
        break;
    case 2:
        pen.line(-6, -6, 6, 6);
        pen.line(-6, 6, 6, -6);
        break;
    // Kinds 3 and 6 share the shape and are told apart by colour and label.
    case 3: case 6: pen.diamond(6); break;
    case 4:
        pen.line(-6, -3, 6, -3);
        pen.line(-6, 3, 6, 3);
        break;
    case 5: pen.circle(0, 0, 6); break;
    case 7:
        pen.line(-6, 0, 6, 0, 0.75f);
        pen.line(0, -6, 0, 6, 0.75f);
        pen.square(-6, -6, 6, 6, 0.5f);
        break;
    case 8:
        // The larger halo radius leaves a dark rim of 4.2 - 2.7 = 1.5 px around the dot.
        pen.disc(0, 0, halo ? 4.2f : 2.7f);
        pen.circle(0, 0, 6);
        break;
    case 9:
        pen.diamond(6);
        pen.disc(0, 0, 1.8f);
        break;
    case 10:
        pen.circle(0, 2, 4);
        pen.line(-6, -2, 6, -2);
        break;
    case 11:
        pen.line(-6, 6, 6, 6);
        pen.line(-6, -6, -6, 6);
        pen.line(-6, 0, 0, 0, 0.75f);
        pen.line(0, 0, 0, 6, 0.75f);
        break;
    case 12:
        pen.circle(0, 0, 6);
        pen.disc(0, 0, 2);
        break;
    case 13:
        pen.circle(0, 0, 6);
        pen.line(-3.6f, -3.6f, 3.6f, 3.6f, 0.75f);
        pen.line(-3.6f, 3.6f, 3.6f, -3.6f, 0.75f);
        break;
    // Kinds 14 and 15 also have equal colours in the table, so only the label separates them.
    case 14: case 15:
        pen.line(-4.2f, -4.2f, 4.2f, 4.2f);
        pen.line(-4.2f, 4.2f, 4.2f, -4.2f);
        break;
    case 16:
        // The dots reach 10 px to the left of the point, further than the 6 px of the other
        // shapes.
        for (float x : {-10.0f, -7.0f, -4.0f}) pen.disc(x, 0, 1.2f);
        pen.line(-3, 0, 6, 0, 0.75f);
        pen.line(2, -4, 2, 4, 0.75f);
        break;
    case 17:
        pen.line(-6, 2, -1, -4);
        pen.line(1, 4, 6, -2);
        break;
    // Reached by kind 18, the last one the clamp lets through.
    default:
        pen.square(-6, -6, 1, 1, 0.75f);
        pen.square(-1, -1, 1, 1, 0.75f);
        break;
    }
}

}  // namespace

void drawSnapMarker(ImDrawList* list, const ImVec2& at, int kind)
{
    if (!list) return;
    // Keeps the kind inside the colour table: -1 becomes 0 and 25 becomes 18.
    kind = std::clamp(kind, 0, 18);
    const ImU32 halo = IM_COL32(12, 14, 18, 220);
    // The halo goes first because later shapes cover earlier ones; 4 px under 2 px leaves 1 px of
    // dark edge on each side of a stroke.
    drawMarker(Pen{list, at, halo, 4.0f}, kind, true);
    drawMarker(Pen{list, at, kindColour(kind), 2.0f}, kind, false);
    const char* label = snapKindLabel(kind);
    const ImVec2 text(at.x + 10, at.y - 7);
    // Eight dark copies, each shifted by one pixel, outline the label. The unshifted place is left
    // out because the coloured text is drawn there last.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy) list->AddText(ImVec2(text.x + float(dx), text.y + float(dy)), halo, label);
    list->AddText(text, kindColour(kind), label);
}

}  // namespace zelt
