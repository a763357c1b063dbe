/*
 * Turns the current selection into rows that can be read and typed in. takePropertiesSnapshot
 * copies the selected things out of the shared scene under its locks; PropertiesPanel::draw then
 * works from that copy and picks a section for a single item or the summary for several. The
 * sections share pointRow for coordinates, layerColourRows for layer and colour, and readOnlyRow
 * for measures. An accepted entry goes through ctx to an edit function, not into the snapshot, so
 * the new value shows once another snapshot is taken.
 */
#include "ui/properties_panel.h"

#include "cad/cad_curve_queries.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "ui/property_values.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace zelt::ui {
namespace {

const ImVec4 kHeadingColour(0.80f, 0.66f, 0.22f, 1.0f);
}  // namespace

// The text goes in as an argument, not as the format, so a percent sign in it is harmless.
void sectionHeading(const char* text) { ImGui::TextColored(kHeadingColour, "%s", text); }

// TextUnformatted shows the value as it stands, percent signs included.
void readOnlyRow(const char* label, const std::string& text)
{
    propLabel(label);
    ImGui::TextUnformatted(text.c_str());
}

// Plain ImGui text has no id. This variant registers the drawn value as an item with one, so that
// the test engine can find the row by its text.
void readOnlyItemRow(const char* label, const std::string& text)
{
    readOnlyRow(label, text);
    const ImGuiID id = ImGui::GetID((std::string(label) + "\n" + text).c_str());  // two rows may show one text
    // Must follow the row directly, because the rectangle is that of the last item drawn. NoNav
    // keeps the row out of keyboard navigation.
    ImGui::ItemAdd(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), id, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text.c_str(), 0);
}

// The callback keeps a reference to shared, so it must not outlive it. The rows make a fresh one
// each time they draw.
std::function<void(const std::string&)> statusRefusal(VrShared& shared)
{
    return [&shared](const std::string& sentence) { shared.setStatus(sentence); };
}

// Accepts a closed polyline of exactly four Points with a right angle at each corner. Four right
// angles also force the shape to be flat, so no separate test for that is needed. rectangleRows
// relies on this check for its divisions.
bool isRectangle(const draw::Entity& e, const std::unordered_map<std::uint32_t, draw::DrawPoint>& points)
{
    if (e.k != draw::KindPolyline || !(e.f & draw::kEntityClosed) || e.pts.size() != 4) return false;
    std::array<glm::dvec3, 4> p;
    for (std::size_t i = 0; i < 4; ++i) {
        auto it = points.find(e.pts[i]);
        if (it == points.end()) return false;
        p[i] = it->second.p;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Adding 3 modulo 4 steps one corner back: for corner 0 the neighbours are 1 and 3.
        const glm::dvec3 next = p[(i + 1) % 4] - p[i], prev = p[(i + 3) % 4] - p[i];
        const double ln = std::sqrt(next.x * next.x + next.y * next.y + next.z * next.z);
        const double lp = std::sqrt(prev.x * prev.x + prev.y * prev.y + prev.z * prev.z);
        // Written as a negated comparison so that a NaN coordinate is rejected too; a plain "less
        // than" test would let it pass. It also keeps the division below away from zero.
        if (!(ln > 1e-9 && lp > 1e-9)) return false;
        const double c = (next.x * prev.x + next.y * prev.y + next.z * prev.z) / (ln * lp);
        // The cosine of the corner angle. The limit of 1e-6 allows about 0.00006 degrees either
        // side of a right angle.
        if (!(std::fabs(c) < 1e-6)) return false;
    }
    return true;
}

// Copies everything the panel shows, so the rows can be drawn later without holding the scene's
// locks. The drawing, faces, surfaces and dimensions are read in separate locked blocks, so they
// are not one common moment in time.
PropertiesSnapshot takePropertiesSnapshot(VrShared& shared, const ViewSelection& view)
{
    PropertiesSnapshot s;
    s.workPlane = view.workPlane;
    s.workX = view.workX;
    s.workNormal = view.workNormal;
    s.layers = shared.copyLayers();
    // A shift of zero leaves hasShift false, which hides the geographic rows that would only
    // repeat the normal ones.
    if (shared.globalShiftSet.load()) {
        s.shift = {shared.globalShift[0].load(), shared.globalShift[1].load(), shared.globalShift[2].load()};
        s.hasShift = s.shift != glm::dvec3(0.0);
    }
    {
        // The order is editMutex first, then stateMutex. Code that takes both must keep to one
        // order, or two threads can each wait for the other. absorbLineEdits comes before the
        // first read of the drawing, so the copies include what it changes.
        std::lock_guard editLock(shared.editMutex);
        std::lock_guard stateLock(shared.stateMutex);
        shared.absorbLineEdits();
        const draw::Drawing& d = shared.drawing;
        // The selection holds ids; one that the drawing no longer knows is passed over.
        for (std::uint32_t id : shared.selectedEntityIds())
            if (const draw::Entity* e = d.findEntity(id)) {
                s.entities.push_back(*e);
                // emplace leaves an existing entry alone, so a Point shared by several selected
                // entities is stored once.
                for (std::uint32_t p : e->pts)
                    if (const draw::DrawPoint* point = d.findPoint(p)) s.pointMap.emplace(p, *point);
                s.totalLength += d.entityLength(*e);
                double area = 0;
                // Only entities with an area add to the total, and areaCount says how many did.
                // The rows use a count of 0 to hide the area.
                if (draw::entityArea(d, *e, area)) {
                    s.totalArea += area;
                    ++s.areaCount;
                }
            }
        // The frame serves ellipseRows, which draws only a single selected entity.
        if (s.entities.size() == 1) s.hasEllipseFrame = d.ellipseFrame(s.entities.front(), s.ellipse);
        // Drops repeated ids while keeping the order of selection.
        std::unordered_set<std::uint32_t> seen;
        for (std::uint32_t id : view.pointIds)
            if (const draw::DrawPoint* p = d.findPoint(id))
                if (seen.insert(id).second) s.points.push_back(*p);
        if (!s.points.empty()) {
            // Counts mentions of Points across the whole drawing, not just the selection, because
            // moving a Point affects all its users. The scan is skipped when no Point is selected.
            std::unordered_map<std::uint32_t, int> uses;
            for (const draw::Entity& e : d.entities)
                for (std::uint32_t p : e.pts) ++uses[p];
            // Runs parallel to s.points: the same index in both means the same Point. A Point that
            // no entity uses gets 0.
            for (const draw::DrawPoint& p : s.points) s.pointUses.push_back(uses[p.id]);
        }
    }
    {
        // Each of the remaining blocks lets go of its lock before the next one is taken, so these
        // mutexes need no order among themselves.
        std::lock_guard lock(shared.facesMutex);
        // The view's indexes may be older than the list, so those out of range are skipped. The
        // index is stored beside the copy.
        for (int i : view.faces)
            if (i >= 0 && std::size_t(i) < shared.faces.size()) s.faces.emplace_back(i, shared.faces[std::size_t(i)]);
    }
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int i : view.surfaces)
            if (i >= 0 && std::size_t(i) < shared.surfaces.size())
                s.surfaces.emplace_back(i, shared.surfaces[std::size_t(i)]);
    }
    {
        std::lock_guard lock(shared.dimensionsMutex);
        // A negative index means that no dimension is selected; one past the end is treated the
        // same way.
        if (view.dimension >= 0 && std::size_t(view.dimension) < shared.dimensions.size()) {
            s.hasDimension = true;
            s.dimension = shared.dimensions[std::size_t(view.dimension)];
            s.dimStyle = shared.dimStyle;
        }
    }
    return s;
}

// Gives label and number pairs in a fixed order, leaving out kinds with none. Objects come first,
// and their number is passed in because the snapshot does not hold it.
std::vector<std::pair<std::string, int>> selectionCounts(const PropertiesSnapshot& snap, int objectCount)
{
    static const char* const rows[] = {"Lines",      "Circles",      "Arcs",    "Splines",      "Polylines",
                                       "Ellipses",   "Notes (text)", "Leaders", "XLines / Rays"};
    // Indexed by the entity's kind, so the entries must follow the order of the kind constants.
    // Some kinds share a row: both circles count in row 1. If the number of kinds grew without a
    // new entry here, the missing one would be 0 and count as Lines.
    static const int rowOfKind[draw::kEntityKindCount] = {0, 1, 1, 2, 3, 4, 5, 6, 6, 7, 8, 8};
    int byRow[9] = {};
    // A kind beyond the table is left out of the counts instead of reading past its end.
    for (const draw::Entity& e : snap.entities)
        if (e.k < draw::kEntityKindCount) ++byRow[rowOfKind[e.k]];
    std::vector<std::pair<std::string, int>> out;
    if (objectCount) out.emplace_back("Objects (groups)", objectCount);
    for (int i = 0; i < 9; ++i)
        if (byRow[i]) out.emplace_back(rows[i], byRow[i]);
    if (!snap.points.empty()) out.emplace_back("Points", int(snap.points.size()));
    if (!snap.faces.empty()) out.emplace_back("Faces", int(snap.faces.size()));
    if (!snap.surfaces.empty()) out.emplace_back("3D surfaces", int(snap.surfaces.size()));
    if (snap.hasDimension) out.emplace_back("Dimensions", 1);
    return out;
}

// Two headings depend on more than the kind: a polyline with four right angles reads Rectangle,
// and an ellipse whose parameters differ reads Elliptical arc. The points map must hold the
// polyline's Points, or it stays Polyline.
std::string entityHeading(const draw::Entity& e, const std::unordered_map<std::uint32_t, draw::DrawPoint>& points)
{
    switch (e.k) {
    case draw::KindLine: return "Line";
    case draw::KindCircle: return "Circle (centre + radius)";
    case draw::KindCircle3P: return "Circle (3 points)";
    case draw::KindArc: return "Arc (3 points)";
    case draw::KindSpline: return "Spline";
    case draw::KindPolyline: return isRectangle(e, points) ? "Rectangle" : "Polyline";
    case draw::KindEllipse: return e.a0 != e.a1 ? "Elliptical arc" : "Ellipse";
    case draw::KindText: return "Text";
    case draw::KindMText: return "MText";
    case draw::KindLeader: return "Leader";
    case draw::KindXLine: return "Construction line (XLine)";
    case draw::KindRay: return "Ray";
    default: return "Entity";
    }
}

// Picks one section for each draw. The total must be 1 and not just the number of that kind, or a
// face picked together with a line would hide the line; such mixtures fall through to the summary.
void PropertiesPanel::draw(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const int count = snap.count();
    if (count == 0) {
        ImGui::TextWrapped("Nothing selected.");
        // TextDisabled does not wrap, so the wrapped text borrows its colour. The push needs its
        // matching pop before the return.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("Click a line, a curve, a point, a face, a 3D surface or a dimension in the 3D view to see "
                           "and change its properties here.");
        ImGui::PopStyleColor();
        return;
    }
    if (count == 1 && snap.points.size() == 1) return drawPoint(ctx, snap);
    if (count == 1 && snap.entities.size() == 1) return drawEntity(ctx, snap);
    if (count == 1 && snap.hasDimension) return drawDimension(ctx, snap);
    if (count == 1 && snap.faces.size() == 1) return drawFace(ctx, snap);
    if (count == 1 && snap.surfaces.size() == 1) return drawSurface(ctx, snap);
    drawSummary(ctx, snap);
}

// Looks first among the Points of the selected entities, then among the Points selected
// themselves, so the same row serves entity sections and drawPoint. A Point found in neither place
// gets no row.
void PropertiesPanel::pointRow(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const char* label,
                               std::uint32_t pointId)
{
    auto it = snap.pointMap.find(pointId);
    const draw::DrawPoint* p = it != snap.pointMap.end() ? &it->second : nullptr;
    if (!p)
        for (const draw::DrawPoint& q : snap.points)
            if (q.id == pointId) p = &q;
    if (!p) return;
    // The field ids below are fixed strings; the Point's id keeps them apart when several rows are
    // drawn.
    ImGui::PushID(int(pointId));
    propLabel(label);
    glm::dvec3 typed;
    if (xyzFields("##pt", p->p, "%.4f", typed, statusRefusal(ctx.shared))) setPointPosition(ctx, pointId, typed);
    // The shift is taken off for display and added back to what is typed. With a shift of -500000
    // in X, a Point at 5 shows 500005, and typing 500010 puts it at 10.
    if (snap.hasShift) {
        propLabel("Geographic X / Y / Z");
        if (xyzFields("##ptgeo", p->p - snap.shift, "%.4f", typed, statusRefusal(ctx.shared)))
            setPointPosition(ctx, pointId, typed + snap.shift);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip(ctx.shared.lengthText()("The survey coordinates: the project's global shift (%.3f  "
                                                      "%.3f  %.3f m) taken back off. Type here to place it by them.")
                                  .c_str(),
                              snap.shift.x, snap.shift.y, snap.shift.z);
    }
    ImGui::PopID();
}

// Folds the given entities and Points into one layer and one colour state, then sends a change to
// all of them together. Ids that the snapshot lacks do not count towards what is shown, and with
// none found no rows appear.
void PropertiesPanel::layerColourRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                                      const std::vector<std::uint32_t>& entityIds,
                                      const std::vector<std::uint32_t>& pointIds)
{
    bool found = false, layerMixed = false;
    int byLayer = 0;
    std::string layer;
    std::array<std::uint8_t, 3> rgb{};
    // The first item sets the values and later ones can only mark them as mixed. Once byLayer is
    // -1 it stays so, as by is only 0 or 1. The bit is a parameter because entities and Points use
    // separate flag constants.
    auto take = [&](const char* li, std::uint8_t flags, std::uint8_t bit, const draw::Rgba& c) {
        const int by = (flags & bit) ? 1 : 0;
        if (!found) {
            found = true;
            layer = li;
            byLayer = by;
            rgb = {c[0], c[1], c[2]};
            return;
        }
        if (layer != li) layerMixed = true;
        if (by != byLayer) byLayer = -1;
    };
    for (const draw::Entity& e : snap.entities)
        if (std::find(entityIds.begin(), entityIds.end(), e.id) != entityIds.end())
            take(e.li, e.f, draw::kEntityColourByLayer, e.rgba);
    for (const draw::DrawPoint& p : snap.points)
        if (std::find(pointIds.begin(), pointIds.end(), p.id) != pointIds.end())
            take(p.li, p.f, draw::kPointColourByLayer, p.rgba);
    if (!found) return;
    // With ByLayer on, the swatch shows the layer's present colour. A layer missing from the list
    // leaves the first item's stored colour in place.
    if (byLayer == 1)
        for (const LayerInfo& l : snap.layers)
            if (l.name == layer) {
                rgb = {l.r, l.g, l.b};
                break;
            }
    const std::string picked = layerComboRow("##p_Layer", layerMixed ? std::string() : layer, snap.layers, ctx.shared);
    if (!picked.empty()) setEntitiesLayer(ctx, entityIds, picked, pointIds);
    bool newByLayer = false;
    const int result = colourByLayerRow("##propCol", byLayer, rgb, newByLayer, pendingColour);
    if (result) {
        ColourChange change;
        // A result of 2 means that a colour was picked; any other nonzero result comes from the
        // ByLayer box, whose new state is in newByLayer.
        change.mode = result == 2 ? ColourMode::Picked : ColourMode::ByLayerBox;
        change.byLayer = newByLayer;
        change.rgb = rgb;
        setEntitiesColour(ctx, entityIds, pointIds, change, snap.layers);
    }
}

// Reads points.front(), so it needs a selected Point. The use count decides both the note beside
// the heading and the warning that a move affects several curves.
void PropertiesPanel::drawPoint(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const draw::DrawPoint& p = snap.points.front();
    const int uses = snap.pointUses.empty() ? 0 : snap.pointUses.front();
    ImGui::TextColored(kHeadingColour, "Point");
    if (uses > 0) {
        ImGui::SameLine();
        ImGui::TextDisabled("used by %d %s", uses, plural(uses, "line / curve", "lines / curves"));
    } else if (p.f & draw::kPointStandalone) {
        ImGui::SameLine();
        ImGui::TextDisabled("standalone");
    }
    pointRow(ctx, snap, ctx.shared.lengthText()("X / Y / Z (m)").c_str(), p.id);
    if (uses > 1) ImGui::TextDisabled("Moving it moves the %d lines / curves that share it.", uses);
    std::string text;
    propLabel("Name");
    // The array's size is passed as the limit, as the name and code sit in fixed arrays.
    if (textField("##pname", p.nm, sizeof p.nm, text)) setPointName(ctx, p.id, text);
    propLabel("Code");
    if (textField("##pcode", p.cd, sizeof p.cd, text)) setPointCode(ctx, p.id, text);
    layerColourRows(ctx, snap, {}, {p.id});
}

// Covers selections that no single section fits: the counts, then the totals, then style rows for
// lines and Points, and separate ones for faces.
void PropertiesPanel::drawSummary(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    ImGui::TextColored(kHeadingColour, "%d selected", snap.count());
    for (const auto& [label, n] : selectionCounts(snap, 0)) readOnlyRow(label.c_str(), std::to_string(n));
    char buf[64];
    if (!snap.entities.empty()) {
        std::snprintf(buf, sizeof buf, ctx.shared.lengthText()("%.4f m").c_str(), snap.totalLength);
        readOnlyRow("Total length", buf);
        // The number in brackets tells how many of the entities went into the area, since open
        // ones add to the length only.
        if (snap.areaCount > 0) {
            std::snprintf(buf, sizeof buf, ctx.shared.lengthText()("%.4f m2  (%d)").c_str(), snap.totalArea,
                          snap.areaCount);
            readOnlyRow("Area (closed ones)", buf);
        }
    }
    if (!snap.entities.empty() || !snap.points.empty()) {
        ImGui::Separator();
        ImGui::TextDisabled("Lines, curves and Points");
        // The ids come from the snapshot and not from the live selection, so a change reaches the
        // very items shown.
        std::vector<std::uint32_t> entityIds, pointIds;
        for (const draw::Entity& e : snap.entities) entityIds.push_back(e.id);
        for (const draw::DrawPoint& p : snap.points) pointIds.push_back(p.id);
        layerColourRows(ctx, snap, entityIds, pointIds);
    }
    if (!snap.faces.empty()) {
        ImGui::Separator();
        ImGui::TextDisabled(plural(snap.faces.size(), "Face", "Faces"));
        // Both groups of style rows use the id "##p_Layer". Without this scope the faces' layer
        // combo would clash with the one for lines and Points.
        ImGui::PushID("faces");
        faceStyleRows(ctx, snap);
        ImGui::PopID();
    }
    ImGui::TextDisabled("A field showing (mixed) differs between them; a change applies to all.");
}

}  // namespace zelt::ui
