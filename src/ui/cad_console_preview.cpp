// What a running command shows over the 3D view each frame: its rubber-band preview, the band from the
// base to the cursor, the snap marker, the selection rectangle and the dynamic-input readout.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {

// Cuts the line into equal parts and draws the even ones, so it starts with a dash at a. With 40
// pixels and a dash of 6 there are 6 parts of 6.67 pixels, and parts 0, 2 and 4 are drawn. A line
// shorter than two dashes is one part and comes out solid.
void drawDashedLine2d(ImDrawList* list, const ImVec2& a, const ImVec2& b, ImU32 colour, float thickness, float dash)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const int parts = std::max(1, int(length / std::max(dash, 1.0f)));
    for (int i = 0; i < parts; i += 2) {
        const float t0 = float(i) / float(parts), t1 = float(i + 1) / float(parts);
        list->AddLine(ImVec2(a.x + dx * t0, a.y + dy * t0), ImVec2(a.x + dx * t1, a.y + dy * t1), colour, thickness);
    }
}

namespace {

// The dashed band from the base to the cursor: the band cut into parts of about 8 pixels, every other drawn.
void drawBand(ImDrawList* list, const ImVec2& a, const ImVec2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const int parts = std::max(1, int(std::sqrt(dx * dx + dy * dy) / 8.0f));
    const ImU32 white = IM_COL32(255, 255, 255, 170);
    // Starting at part 1 leaves a gap at the base: 40 pixels make 5 parts, of which 1 and 3 are
    // drawn. Below 16 pixels there is a single part and nothing is drawn.
    for (int i = 1; i < parts; i += 2) {
        const float t0 = float(i) / float(parts), t1 = float(i + 1) / float(parts);
        list->AddLine(ImVec2(a.x + dx * t0, a.y + dy * t0), ImVec2(a.x + dx * t1, a.y + dy * t1), white, 1.0f);
    }
}

}  // namespace

void drawCadPreview(CadConsole& console, CadCtx& ctx, ImDrawList* list, const ImVec2& origin)
{
    if (!console.running || !ctx.view || !list) return;
    CadView& view = *ctx.view;
    auto project = [&](const glm::dvec3& w, ImVec2& s) {
        // worldToScreen answers in the view image's own coordinates; adding origin turns them into
        // the screen coordinates the draw list takes. On false, s is left unset and must not be
        // used.
        ScreenPoint local{};
        if (!view.worldToScreen(w, local)) return false;
        s = ImVec2(local.x + origin.x, local.y + origin.y);
        return true;
    };
    // A segment with either end not projectable is left out whole; it isn't clipped.
    auto segment = [&](const glm::dvec3& a, const glm::dvec3& b, ImU32 colour) {
        ImVec2 sa, sb;
        if (project(a, sa) && project(b, sb)) list->AddLine(sa, sb, colour, 1.5f);
    };

    CadPreview preview;
    // The command gets a null cursor while there is no valid one, and fills preview, which the
    // rest of this function draws from.
    console.running->preview(ctx, console.cursorValid ? &console.cursor : nullptr, preview);
    if (!console.running) return;  // a preview never ends its command, but stay safe

    if (!preview.moving.empty()) {
        std::vector<std::pair<glm::dvec3, glm::dvec3>> lines;
        ctx.previewEntities(preview.moving, lines);
        const ImU32 colour = IM_COL32(255, 210, 90, 200);
        // The outlines come untransformed; the preview's matrix is applied to each end here, with
        // w = 1 so that its translation counts too.
        for (const auto& [a, b] : lines)
            segment(glm::dvec3(preview.xform * glm::dvec4(a, 1.0)), glm::dvec3(preview.xform * glm::dvec4(b, 1.0)),
                    colour);
    }
    for (const auto& [a, b] : preview.segments) segment(a, b, IM_COL32(120, 230, 255, 220));

    const CadPrompt& request = console.running->request;
    if (request.kind == CadInputPoint && console.cursorValid) {
        ImVec2 cursorAt;
        const bool cursorShown = project(console.cursor, cursorAt);
        ImVec2 baseAt;
        // Both ends must project before the band is drawn; the snap marker and the dot below need
        // just the cursor.
        if (request.hasBase && cursorShown && project(request.base, baseAt)) drawBand(list, baseAt, cursorAt);
        if (cursorShown) {
            if (console.snapKind >= 0) drawSnapMarker(list, cursorAt, console.snapKind);
            list->AddCircleFilled(cursorAt, 3.0f, IM_COL32(255, 230, 60, 230));
        }
    }

    if ((request.kind == CadInputSelect || request.kind == CadInputWindow) && console.cornerSet) {
        const ImVec2 a(console.corner.x + origin.x, console.corner.y + origin.y);
        const ImVec2 b(console.viewMouse.x + origin.x, console.viewMouse.y + origin.y);
        // In mode 0 the drag's direction decides: a corner at x = 300 with the mouse at 120 is a
        // crossing box, the reverse is not. Mode 2 and window requests are crossing whatever the
        // direction.
        const bool crossing =
            request.kind == CadInputWindow || console.windowMode == 2 ||
            (console.windowMode == 0 && console.corner.x > console.viewMouse.x);
        // The corners are sorted after the direction was read, since sorting loses it.
        const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
        if (crossing) {
            list->AddRectFilled(lo, hi, IM_COL32(60, 200, 90, 40));
            const ImU32 edge = IM_COL32(80, 230, 110, 230);
            drawDashedLine2d(list, lo, ImVec2(hi.x, lo.y), edge, 1.5f);
            drawDashedLine2d(list, ImVec2(hi.x, lo.y), hi, edge, 1.5f);
            drawDashedLine2d(list, hi, ImVec2(lo.x, hi.y), edge, 1.5f);
            drawDashedLine2d(list, ImVec2(lo.x, hi.y), lo, edge, 1.5f);
        } else {
            list->AddRectFilled(lo, hi, IM_COL32(60, 120, 255, 40));
            list->AddRect(lo, hi, IM_COL32(80, 140, 255, 230), 0, 0, 1.5f);
        }
    }

    // The readout comes last because this return ends the function; a new drawing that doesn't
    // depend on dynamic input belongs above it.
    if (!console.dynOn || !console.mouseOverView) return;
    std::string first;
    if (console.pickState == 1) first = "Base point (FROM)";
    else if (console.pickState == 2) first = "Offset from the base";
    else if (console.pickState == 3 || console.pickState == 4) first = "Mid between two points";
    else first = request.prompt;
    std::string second;
    if (request.kind == CadInputPoint && request.hasBase && console.cursorValid) {
        char text[96];
        const glm::dvec3 offset = console.cursor - request.base;
        // An offset 5 units long reads "5.0000  <  " and then its angle in the drawing plane; the
        // two bytes at the end are the degree sign in UTF-8.
        std::snprintf(text, sizeof text, "%.4f  <  %.2f%s", glm::length(offset), ctx.planeAngle(offset), "\xC2\xB0");
        second = text;
    }
    // A readout supplied by the command replaces the distance and angle.
    if (!preview.readout.empty()) second = preview.readout;
    const std::string third = console.line.empty() ? std::string() : "> " + console.line;

    // Rows point at first, second and third instead of copying them, so those strings must stay
    // alive and unchanged until the text is drawn.
    struct Row {
        const std::string* text;
        ImU32 colour;
    };
    Row rows[3];
    int count = 0;
    rows[count++] = {&first, IM_COL32(200, 210, 225, 255)};
    if (!second.empty()) rows[count++] = {&second, IM_COL32(120, 230, 255, 255)};
    if (!third.empty()) rows[count++] = {&third, IM_COL32(255, 230, 120, 255)};
    const ImVec2 at(console.viewMouse.x + origin.x + 18, console.viewMouse.y + origin.y + 18);
    const float lineHeight = ImGui::GetFontSize();
    float widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(rows[i].text->c_str()).x);
    // The box is sized from the widest row and the row count, so it must be worked out after the
    // rows are gathered. Three rows at a font size of 13 give 39 pixels of text and a box 45 high.
    const ImVec2 lo(at.x - 4, at.y - 3), hi(at.x + widest + 6, at.y + lineHeight * float(count) + 3);
    list->AddRectFilled(lo, hi, IM_COL32(20, 24, 32, 215), 3.0f);
    list->AddRect(lo, hi, IM_COL32(90, 110, 140, 220), 3.0f, 0, 1.0f);
    for (int i = 0; i < count; ++i)
        list->AddText(ImVec2(at.x, at.y + lineHeight * float(i)), rows[i].colour, rows[i].text->c_str());
}

}  // namespace zelt
