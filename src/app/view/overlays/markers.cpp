/*
 * Chooses which of the drawing's Points get a mark, and draws one mark. The choosing functions
 * only read the drawing and return values or ids; a PointMarker holds its own copy of place,
 * colour and label, so it can be projected and drawn after the drawing is let go. drawPointMarker
 * expects a place that is already projected and shifted to the image's corner.
 */
#include "app/view/overlays/markers.h"
#include <imgui.h>

#include <algorithm>

#include "ui/property_rows.h"

namespace zelt {

std::vector<PointMarker> standalonePointMarkers(const draw::Drawing& d, const std::unordered_set<std::uint32_t>& used,
                                                const MarkerLayers& layers,
                                                const std::vector<std::uint32_t>& selectedPoints, bool withNames,
                                                const std::vector<std::uint32_t>* standalone)
{
    std::vector<PointMarker> out;
    const std::size_t count = standalone ? standalone->size() : d.points.size();
    for (std::size_t k = 0; k < count; ++k) {
        // With a list, k walks the list and i is the place it names: {4, 9} looks at points 4 and
        // 9 only. A place past the end is skipped, and the flag is still tested below.
        const std::size_t i = standalone ? (*standalone)[k] : k;
        if (i >= d.points.size()) continue;
        const draw::DrawPoint& p = d.points[i];
        if (!(p.f & draw::kPointStandalone) || used.count(p.id) || !d.isPointShown(p)) continue;
        const auto layer = layers.find(p.li);
        if (layer != layers.end() && !layer->second.visible) continue;
        PointMarker m;
        m.world = p.p;
        m.selected = std::find(selectedPoints.begin(), selectedPoints.end(), p.id) != selectedPoints.end();
        if (m.selected) {
            m.colour = IM_COL32(0, 230, 255, 255);
        } else if ((p.f & draw::kPointColourByLayer) && layer != layers.end()) {
            // The layer gives only red, green and blue: a Point with alpha 128 on an opaque layer
            // is drawn at 128.
            m.colour = (layer->second.colour & ~IM_COL32_A_MASK) | (ImU32(p.rgba[3]) << IM_COL32_A_SHIFT);
        } else {
            m.colour = IM_COL32(p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
        }
        // Name and code are joined by two spaces, "A" and "12" giving "A  12"; a name alone stands
        // without them.
        if (withNames && (p.nm[0] || p.cd[0])) m.label = p.cd[0] ? std::string(p.nm) + "  " + p.cd : std::string(p.nm);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<std::uint32_t> selectionVertexIds(const draw::Drawing& d, const std::vector<std::uint32_t>& entityIds)
{
    std::vector<std::uint32_t> out;
    std::unordered_set<std::uint32_t> seen;
    // Entities that share a Point give it once, at its first use: {1, 2} and {2, 3} give 1, 2, 3.
    // Ids that no longer name an entity or Point are dropped, so callers may look up each result
    // without a null test.
    for (std::uint32_t id : entityIds)
        if (const draw::Entity* e = d.findEntity(id))
            for (std::uint32_t p : e->pts)
                if (d.findPoint(p) && seen.insert(p).second) out.push_back(p);
    return out;
}

void drawPointMarker(ImDrawList* list, const ImVec2& at, const PointMarker& m)
{
    // The shadow cross is a pixel longer at each end and thicker, and is drawn first, so the mark
    // reads on bright and dark images alike.
    const ImU32 shadow = IM_COL32(0, 0, 0, 160);
    list->AddLine(ImVec2(at.x - 6, at.y), ImVec2(at.x + 6, at.y), shadow, 3.0f);
    list->AddLine(ImVec2(at.x, at.y - 6), ImVec2(at.x, at.y + 6), shadow, 3.0f);
    list->AddLine(ImVec2(at.x - 5, at.y), ImVec2(at.x + 5, at.y), m.colour, 1.6f);
    list->AddLine(ImVec2(at.x, at.y - 5), ImVec2(at.x, at.y + 5), m.colour, 1.6f);
    list->AddCircle(at, m.selected ? 4.5f : 2.5f, m.colour, 0, m.selected ? 2.0f : 1.4f);
    if (m.label.empty()) return;
    ui::drawTextBox(list, ImVec2(at.x + 8, at.y - 16), m.label.c_str(), m.colour);
}

}  // namespace zelt
