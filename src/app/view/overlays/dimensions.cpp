/*
 * Draws dimensions, measuring labels and area results over the view image, and makes the texts
 * that go with them. World points pass through the caller's projection, which may refuse a point,
 * and are then moved by the image's corner o to screen positions. drawViewDimensions picks a
 * drawing path by kind, and the texts and handles end in registerText, which makes them items of
 * the current ImGui window. reportArea fills the AreaResult that drawAreaResult later shows.
 */
#include "app/view/overlays/dimensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <glm/geometric.hpp>
#include <imgui_internal.h>

namespace zelt {
namespace {

const ImU32 kPlain = IM_COL32(235, 235, 245, 225), kSelected = IM_COL32(255, 210, 70, 255);
const ImU32 kBox = IM_COL32(8, 10, 16, 200);

ImVec2 offsetBy(const ImVec2& p, const ImVec2& o) { return ImVec2(p.x + o.x, p.y + o.y); }

// The text is an item of the window with itself as its label.
void registerText(const ImVec2& min, const ImVec2& max, const std::string& text, int index)
{
    // The index alone makes the id, so callers keep to separate ranges: dimensions use their own
    // position, measuring labels start at 100000, the area text is 200000, legs start at 300000
    // and handles at 400000.
    char id[32];
    std::snprintf(id, sizeof id, "##viewDim%d", index);
    const ImGuiID itemId = ImGui::GetID(id);
    ImGui::ItemAdd(ImRect(min, max), itemId, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(itemId, text.c_str(), 0);
}

void centredText(ImDrawList* list, const ImVec2& centre, const std::string& text, ImU32 colour, int index)
{
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 min(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
    list->AddRectFilled(ImVec2(min.x - 4, min.y - 2), ImVec2(min.x + size.x + 4, min.y + size.y + 2), kBox, 4.0f);
    list->AddText(min, colour, text.c_str());
    // The item covers the text only, without the 4 and 2 pixel padding of the dark box.
    registerText(min, ImVec2(min.x + size.x, min.y + size.y), text, index);
}

void worldLine(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const glm::dvec3& a,
               const glm::dvec3& b, ImU32 colour)
{
    ImVec2 sa, sb;
    // Nothing is clipped: if either end does not project, the whole line is left out.
    if (project(a, sa) && project(b, sb)) list->AddLine(offsetBy(sa, o), offsetBy(sb, o), colour, 1.0f);
}

// A handle: a dark dot with a gold dot on it, or a gold ring for the linear look's line handle.
void drawHandle(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const Dimension& d, int handle,
                bool dragged, bool ring)
{
    ImVec2 at;
    if (!project(dimensionHandlePoint(d, handle), at)) return;
    at = offsetBy(at, o);
    // An item of the window too, so the UI automation finds the handle.
    static const char* const names[3] = {"##dimHandle0", "##dimHandle1", "##dimHandle2"};
    // Handle ids carry no dimension index, which works because just the selected dimension shows
    // handles.
    registerText(ImVec2(at.x - 5, at.y - 5), ImVec2(at.x + 5, at.y + 5), names[handle], 400000 + handle);
    const ImU32 gold = IM_COL32(255, 210, 70, 255);
    list->AddCircleFilled(at, dragged ? 6.5f : 5.0f, IM_COL32(10, 12, 18, 220));
    if (ring)
        list->AddCircle(at, dragged ? 5.5f : 4.0f, gold, 0, 2.0f);
    else
        list->AddCircleFilled(at, dragged ? 5.0f : 3.5f, gold);
}

// A leg of width 1.5 with its value centred on its middle.
void drawValueLine(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const glm::dvec3& a,
                   const glm::dvec3& b, ImU32 colour, const std::string& format, double value, int index)
{
    ImVec2 sa, sb;
    if (!project(a, sa) || !project(b, sb)) return;
    sa = offsetBy(sa, o);
    sb = offsetBy(sb, o);
    list->AddLine(sa, sb, colour, 1.5f);
    char text[64];
    // The format is a runtime string and must take exactly one double; text beyond 63 characters
    // is cut.
    std::snprintf(text, sizeof text, format.c_str(), value);
    centredText(list, ImVec2((sa.x + sb.x) * 0.5f, (sa.y + sb.y) * 0.5f), text, colour, index);
}

// The selected linear dimension's horizontal leg from its first point and vertical leg up to its second.
void drawLegs(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const Dimension& d, int index,
              const LengthText& lengths)
{
    // The corner of the right triangle: above or below b, at a's height. From a = (0, 0, 0) to b =
    // (3, 4, 2) it is (3, 4, 0), giving H 5.000 and V 2.000. V keeps its sign and is negative when
    // b is lower.
    const glm::dvec3 q(d.b.x, d.b.y, d.a.z);
    const double horizontal = std::hypot(d.b.x - d.a.x, d.b.y - d.a.y), vertical = d.b.z - d.a.z;
    // Legs of 0.0001 or less are dropped, as their value would print as zero. Horizontal legs take
    // even ids and vertical ones odd.
    if (horizontal > 1e-4)
        drawValueLine(list, o, project, d.a, q, IM_COL32(90, 210, 255, 240), lengths("H %.3f m"), horizontal, 300000 + index * 2);
    if (std::fabs(vertical) > 1e-4)
        drawValueLine(list, o, project, q, d.b, IM_COL32(255, 130, 210, 240), lengths("V %.3f m"), vertical, 300001 + index * 2);
}

void pointLabel(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const Dimension& d, bool selected,
                const glm::dvec3& shift, int index)
{
    // Here a is the labelled point and b the place of its text box, joined by a leader line.
    ImVec2 point, anchor;
    if (!project(d.a, point) || !project(d.b, anchor)) return;
    point = offsetBy(point, o);
    anchor = offsetBy(anchor, o);
    const ImU32 c = selected ? kSelected : kPlain;
    list->AddLine(point, anchor, c, selected ? 2.0f : 1.25f);
    list->AddCircleFilled(point, selected ? 4.5f : 3.0f, c);
    list->AddCircle(point, selected ? 7.0f : 5.0f, c, 0, selected ? 2.0f : 1.25f);
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read within bounds.
    const std::string name = d.name[0] ? std::string(d.name, strnlen(d.name, sizeof d.name)) : "Point";
    char lines[3][48];
    const char* axes = "XYZ";
    // Shows the coordinate with the shift taken off: 12.5 with a shift of 10 reads 2.500.
    for (int i = 0; i < 3; ++i) std::snprintf(lines[i], sizeof lines[i], "%c %.3f", axes[i], d.a[i] - shift[i]);
    float width = ImGui::CalcTextSize(name.c_str()).x;
    for (const char* l : lines) width = std::max(width, ImGui::CalcTextSize(l).x);
    const float fs = ImGui::GetFontSize();
    // The anchor is the middle of the box's left edge. Four lines of text plus 6 pixels above and
    // below make it 64 high for a font size of 13. max reads min, so min must be declared first.
    const ImVec2 min(anchor.x, anchor.y - (fs * 4 + 12) * 0.5f), max(anchor.x + width + 12, min.y + fs * 4 + 12);
    list->AddRectFilled(min, max, IM_COL32(8, 10, 16, 225), 5.0f);
    list->AddRect(min, max, c, 5.0f, 0, selected ? 2.0f : 1.0f);
    list->AddText(ImVec2(min.x + 6, min.y + 6), c, name.c_str());
    for (int i = 0; i < 3; ++i)
        list->AddText(ImVec2(min.x + 6, min.y + 6 + fs * float(i + 1)), IM_COL32(225, 228, 238, 235), lines[i]);
    registerText(min, max, name, index);
}

}  // namespace

glm::dvec3 dimensionHandlePoint(const Dimension& d, int handle)
{
    if (handle == 0) return d.a;
    if (handle == 1) return d.b;
    // For the first two kinds the third handle sits on the middle of the offset dimension line,
    // where drawViewDimensions draws an aligned one.
    return d.kind < 2 ? (d.a + d.b) * 0.5 + d.off : d.textAnchor();
}

std::string reportArea(std::vector<glm::dvec3>& points, AreaResult& result, const LengthText& lengths)
{
    // The picked points are used up either way. Two or fewer enclose no area, so the result keeps
    // its former content and the text is empty.
    if (points.size() <= 2) {
        points.clear();
        return {};
    }
    const std::size_t n = points.size();
    const glm::dvec3 p0 = points[0];
    glm::dvec3 normal(0.0);
    double perimeter = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec3& p = points[i];
        // The remainder joins the last point back to the first, closing the outline.
        const glm::dvec3& q = points[(i + 1) % n];
        // Sums the triangles fanned out from p0; the sum's length is twice the area. A square of
        // side 2 adds up to 8, so its area is 4. The terms are signed, so a flat outline with a
        // notch still comes out right, and measuring from p0 keeps large coordinates from costing
        // precision.
        normal += glm::cross(p - p0, q - p0);
        perimeter += glm::length(q - p);
    }
    result.shown = true;
    // The outline is copied before the points are cleared below.
    result.outline = points;
    result.area = glm::length(normal) * 0.5;
    // The normal's z part alone gives the area as seen from straight above.
    result.planArea = std::fabs(normal.z) * 0.5;
    result.perimeter = perimeter;
    points.clear();
    return lengths.format("Area %.3f m2 (plan %.3f m2), perimeter %.3f m -- %d points", result.area, result.planArea,
                          result.perimeter, int(n));
}

DimStyle styleInUnit(DimStyle style, const LengthText& lengths)
{
    const std::string suffix = lengths(std::string(style.suffix, strnlen(style.suffix, sizeof style.suffix)));
    // A converted suffix that leaves no room for the terminator is not used, and the old one
    // stays. Filling with zeros first matters because copy writes no terminator.
    if (suffix.size() < sizeof style.suffix) {
        std::fill(std::begin(style.suffix), std::end(style.suffix), '\0');
        suffix.copy(style.suffix, suffix.size());
    }
    return style;
}

std::string measureLabelText(double distance, const DimStyle& style, const std::string& prefix)
{
    // Without a prefix the text is what a dimension itself would show. With one it is put together
    // here: prefix "D ", two decimals, 1.234 and suffix " m" give "D 1.23 m".
    if (prefix.empty()) return Dimension{}.formatText(distance, style, 0);
    char text[160];
    std::snprintf(text, sizeof text, "%s%.*f%s", prefix.c_str(), style.lengthDecimals(), distance,
                  std::string(style.suffix, strnlen(style.suffix, sizeof style.suffix)).c_str());
    return text;
}

void drawMeasureLabel(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const glm::dvec3& a,
                      const glm::dvec3& b, ImU32 colour, const DimStyle& style, const std::string& prefix)
{
    ImVec2 sa, sb;
    if (!project(a, sa) || !project(b, sb)) return;
    sa = offsetBy(sa, o);
    sb = offsetBy(sb, o);
    list->AddLine(sa, sb, colour, 1.5f);
    const float dx = sb.x - sa.x, dy = sb.y - sa.y, length = std::hypot(dx, dy);
    // Ends that fall on the same pixel have no direction, so the ticks are skipped rather than
    // divided by zero.
    if (length > 0.001f) {
        // The line's direction turned a quarter and scaled to 5 pixels; drawn both ways from each
        // end it makes a tick 10 pixels long.
        const ImVec2 n(-dy / length * 5.0f, dx / length * 5.0f);
        for (const ImVec2& p : {sa, sb}) list->AddLine(ImVec2(p.x - n.x, p.y - n.y), ImVec2(p.x + n.x, p.y + n.y), colour, 1.5f);
    }
    // The value is the distance in the world, not the length on screen.
    const std::string text = measureLabelText(glm::length(b - a), style, prefix);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    // Centres the text across the middle of the line, with its lower edge 4 pixels above it.
    const ImVec2 min((sa.x + sb.x - size.x) * 0.5f, (sa.y + sb.y) * 0.5f - 4.0f - size.y);
    list->AddRectFilled(ImVec2(min.x - 4, min.y - 2), ImVec2(min.x + size.x + 4, min.y + size.y + 2), kBox, 4.0f);
    list->AddText(min, colour, text.c_str());
    // The id comes from the prefix, not the text, so it stays the same while the measured value
    // changes. The mask keeps it between 100000 and 165535.
    registerText(min, ImVec2(min.x + size.x, min.y + size.y), text, int(std::hash<std::string>{}(prefix) & 0xffff) + 100000);
}

void drawViewDimensions(ImDrawList* list, const ImVec2& o, const ProjectToView& project,
                        const std::vector<Dimension>& dimensions, const DimStyle& style, int selected,
                        int draggedHandle, const glm::dvec3& shift, const LengthText& lengths)
{
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        const Dimension& d = dimensions[i];
        // A negative selected matches no dimension, so nothing is highlighted and no handles
        // appear.
        const bool isSelected = int(i) == selected;
        const ImU32 c = isSelected ? kSelected : kPlain;
        if (d.kind == DimPointLabel) {
            pointLabel(list, o, project, d, isSelected, shift, int(i));
            // Only the text box gets a handle; the labelled point has none.
            if (isSelected) drawHandle(list, o, project, d, 1, draggedHandle == 1, false);
            continue;
        }
        // An aligned dimension without breaks is drawn directly as a plain line; one with breaks
        // needs the segments buildGeometry makes.
        if (d.kind == DimAligned && d.breaks.empty()) {
            const glm::dvec3 a = d.a + d.off, b = d.b + d.off;
            // Extension lines are needed only when the dimension line stands away from the
            // measured points.
            if (glm::length(d.off) > 1e-9) {
                const ImU32 e = isSelected ? IM_COL32(255, 210, 70, 150) : IM_COL32(210, 210, 225, 110);
                worldLine(list, o, project, d.a, a, e);
                worldLine(list, o, project, d.b, b, e);
            }
            ImVec2 sa, sb;
            if (!project(a, sa) || !project(b, sb)) continue;
            sa = offsetBy(sa, o);
            sb = offsetBy(sb, o);
            list->AddLine(sa, sb, c, 1.5f);
            // Both ends carry the same offset, so this is still the distance between the measured
            // points.
            const std::string text = measureLabelText(glm::length(b - a), style, "");
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            centredText(list, ImVec2((sa.x + sb.x) * 0.5f, (sa.y + sb.y) * 0.5f - 4.0f - size.y * 0.5f), text, c, int(i));
            if (isSelected) {
                drawLegs(list, o, project, d, int(i), lengths);
                for (int handle = 0; handle < 3; ++handle)
                    drawHandle(list, o, project, d, handle, draggedHandle == handle, handle == 2);
            }
            continue;
        }
        DimGeometry g;
        if (!d.buildGeometry(g)) continue;
        for (const DimSegment& s : g.segments) worldLine(list, o, project, s.a, s.b, c);
        for (const DimArrow& a : g.arrows) {
            ImVec2 tip, back;
            // A second point 0.01 behind the tip gives the arrow's direction on screen. The head
            // is then built in pixels, 10 long and 7 wide, so zooming does not change its size.
            if (!project(a.tip, tip) || !project(a.tip - a.dir * 0.01, back)) continue;
            const float dx = back.x - tip.x, dy = back.y - tip.y, length = std::hypot(dx, dy);
            // An arrow pointing along the line of sight has no direction on screen and is left
            // out.
            if (length < 0.001f) continue;
            const ImVec2 u(dx / length, dy / length), t = offsetBy(tip, o);
            const ImVec2 base(t.x + u.x * 10.0f, t.y + u.y * 10.0f);
            list->AddTriangleFilled(t, ImVec2(base.x - u.y * 3.5f, base.y + u.x * 3.5f),
                                    ImVec2(base.x + u.y * 3.5f, base.y - u.x * 3.5f), c);
        }
        const std::string text = d.formatText(g.value, style, 0);
        ImVec2 at;
        // A text that is empty or does not project is skipped, but the handles below are still
        // drawn.
        if (!text.empty() && project(g.textPos, at)) centredText(list, offsetBy(at, o), text, c, int(i));
        if (isSelected)
            for (int handle = 0; handle < 3; ++handle)
                if (d.hasGrip(handle)) drawHandle(list, o, project, d, handle, draggedHandle == handle, false);
    }
}

void drawAreaResult(ImDrawList* list, const ImVec2& o, const ProjectToView& project, const AreaResult& area,
                    const LengthText& lengths)
{
    if (!area.shown || area.outline.size() < 3) return;
    std::vector<ImVec2> points;
    glm::dvec3 centroid(0.0);
    for (const glm::dvec3& p : area.outline) {
        ImVec2 s;
        // One corner that does not project drops the whole area, since a partial outline would
        // show a wrong shape.
        if (!project(p, s)) return;
        points.push_back(offsetBy(s, o));
        centroid += p;
    }
    list->AddConvexPolyFilled(points.data(), int(points.size()), IM_COL32(255, 170, 60, 50));
    list->AddPolyline(points.data(), int(points.size()), IM_COL32(255, 170, 60, 240), ImDrawFlags_Closed, 2.0f);
    ImVec2 c;
    // The text sits at the mean of the corners. If that point does not project, the fill and
    // outline already drawn remain without it.
    if (!project(centroid / double(area.outline.size()), c)) return;
    const std::string text =
        lengths.format("%.3f m2  (plan %.3f m2)\nperimeter %.3f m", area.area, area.planArea, area.perimeter);
    centredText(list, offsetBy(c, o), text, IM_COL32(255, 200, 120, 255), 200000);
}

}  // namespace zelt
