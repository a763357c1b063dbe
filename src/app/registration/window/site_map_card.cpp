// The Registration window's site map: the clouds' stations as they stand, the accepted pairs coloured by their
// residuals and the stations the run did not solve with their reasons, drawn from the picture the report's SVG
// is written from; the stations whose labels do not fit show them on hover.
#include "app/registration/part.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"
#include "ui/reported_text.h"

namespace zelt {

namespace {

// Draws the site map in two steps: `siteMapInput` gathers stations, links and scale from the
// current clouds and pairs, and `drawSiteMap` has `siteMapPicture` lay them out and paints the
// result with ImGui. Links and drawn stations refer to the input's stations by index, so input and
// picture belong together and are made anew in each frame. The picture's coordinates start at 0
// and are shifted to the card's place on screen while drawing.
ImU32 imColour(const MapColour& c) { return IM_COL32(c[0], c[1], c[2], 255); }

}  // namespace

SiteMapInput RegistrationPart::siteMapInput() const
{
    SiteMapInput in;
    const CloudList& list = app.cloudList;
    // From a cloud's id to its place in `in.stations`. Slots without an octree get no station, so
    // the slot index would not do.
    std::map<std::uint64_t, std::size_t> index;
    for (const CloudSlot& slot : list.clouds) {
        if (!slot.octree) continue;
        SiteStation s;
        s.name = slot.name;
        std::array<double, 3> at{};
        if (!stationNow(slot.id, at)) {
            // A cloud without a station stands at its middle.
            const LoadedOctree& o = *slot.octree;
            at = transformPoint(slot.pose, {double(o.centre[0]), double(o.centre[1]), double(o.centre[2])});
        }
        // The map is a plan: x and y are kept and the height is dropped.
        s.at = {at[0], at[1]};
        const std::int32_t state = solveStateHere(slot.id);
        // The low four bits hold the kind of the state and a negative state means none: 35 gives
        // 3, a cloud not connected, and -1 gives 0, drawn as placed.
        const int low = state < 0 ? 0 : state & 15;
        // The fixed cloud is tested first, so it keeps its own mark whatever state the solve gave
        // it.
        s.mark = slot.id == fixedCloudId ? StationMark::fixed
                 : low == 3             ? StationMark::notConnected
                 : low == 4             ? StationMark::suspect
                                        : StationMark::placed;
        s.reason = solveStateReason(slot.id);
        // Taken before the push, when the size is still the index the station is about to get.
        index[slot.id] = in.stations.size();
        in.stations.push_back(std::move(s));
    }
    // Gathered once for all pairs instead of once per pair.
    const AcceptanceInputs acceptance = acceptanceInputs();
    for (const RegPair& p : pairs) {
        const auto a = index.find(p.A), b = index.find(p.B);
        // A pair with a cloud that is not open has no end to draw to. The `zelt::` is needed:
        // inside the class the plain name finds the member that takes only the pair.
        if (a == index.end() || b == index.end() || !zelt::pairAccepted(p, acceptance)) continue;
        in.links.push_back({a->second, b->second, p.residual_m});
    }
    in.colourScale = fullColourAt;
    in.lengths = app.shared.lengthText();
    in.statesSystem = !list.projectCoordinateSystem().empty();
    return in;
}

void RegistrationPart::drawSiteMap()
{
    const SiteMapInput in = siteMapInput();
    if (in.stations.empty()) {
        ImGui::TextDisabled("No clouds open.");
        return;
    }
    const float width = std::max(ImGui::GetContentRegionAvail().x, 220.0f);
    // Three quarters of the width within limits: 400 wide gives 300 high, 1000 gives 640 and not
    // 750, and the least width of 220 gives 220 and not 165.
    const float height = std::clamp(width * 0.75f, 220.0f, 640.0f);
    // Labels are measured with the font they are drawn in; the layout gets this as a callback and
    // so needs no ImGui itself.
    const SiteMapPicture pic = siteMapPicture(in, width, height, [](const std::string& text) {
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        return std::array<float, 2>{size.x, size.y};
    });
    char counts[96];
    std::snprintf(counts, sizeof counts, "Site map: %zu stations, %zu links drawn", pic.stations.size(), in.links.size());
    reportedText(counts, &ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    // A negative index means there is no worst link to name. Otherwise it counts in the input's
    // links and in the picture's link colours alike.
    if (pic.worstLink >= 0) {
        const SiteLink& worst = in.links[std::size_t(pic.worstLink)];
        reportedText("Worst link: " + in.stations[worst.a].name + " - " + in.stations[worst.b].name + ", " +
                         in.lengths.format("%.4f m", worst.residual) + ", colour " +
                         hexColour(pic.linkColours[std::size_t(pic.worstLink)]),
                     &ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    }
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Draw-list calls take up no room in the window. The button reserves the area and gives the
    // hover test, and the cursor must be read before it moves on.
    ImGui::InvisibleButton("##sitemap", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const auto at = [&](float x, float y) { return ImVec2(o.x + x, o.y + y); };
    draw->PushClipRect(o, at(width, height), true);
    draw->AddRectFilled(o, at(width, height), IM_COL32(30, 32, 36, 255));
    // Later calls cover earlier ones: the rectangles lie at the bottom, then the links, the
    // station dots over the link ends, and the texts on top.
    for (const MapRect& r : pic.rects) draw->AddRectFilled(at(r.box.x0, r.box.y0), at(r.box.x1, r.box.y1), imColour(r.fill));
    for (const MapLine& l : pic.lines) draw->AddLine(at(l.x0, l.y0), at(l.x1, l.y1), imColour(l.colour), l.width);
    for (const MapStation& s : pic.stations) {
        draw->AddCircleFilled(at(s.dot.x, s.dot.y), s.dot.radius, imColour(s.dot.fill));
        draw->AddCircle(at(s.dot.x, s.dot.y), s.dot.radius, imColour(s.dot.ring));
    }
    for (const MapText& t : pic.labels) draw->AddText(at(t.x, t.y), imColour(t.colour), t.text.c_str());
    for (const MapText& t : pic.texts) draw->AddText(at(t.x, t.y), imColour(t.colour), t.text.c_str());
    draw->PopClipRect();
    if (hovered) {
        // The station nearest the pointer within a few pixels names itself, with its reason.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const MapStation* nearest = nullptr;
        // Squared pixels, so the reach is 8 pixels: a dot 5 across and 6 down gives 61 and counts,
        // 6 and 6 give 72 and do not. With `<=` the later of two equally near stations wins, the
        // one drawn on top.
        float best = 8 * 8;
        for (const MapStation& s : pic.stations) {
            const float dx = o.x + s.dot.x - mouse.x, dy = o.y + s.dot.y - mouse.y;
            if (dx * dx + dy * dy <= best) best = dx * dx + dy * dy, nearest = &s;
        }
        if (nearest) ImGui::SetTooltip("%s", stationLabel(in.stations[nearest->station]).c_str());
    }
}

}  // namespace zelt
