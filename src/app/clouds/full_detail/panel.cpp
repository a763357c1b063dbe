// The Full detail card of the Point cloud edit panel: how much of the selected cloud is in memory, its region
// and budget, placing or moving the region box and loading it, back to the overview, and the point edits kept
// beside the project.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "cloud/octree/region_nodes.h"
#include "ui/keys.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"
#include "render/view_camera.h"
#include "render/view_display.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

// Draws the card anew on each call from the state of the selected cloud, and its controls write
// straight into that state: the region tint, the neighbour share, the follow switch and the placed
// box. Loading, moving and discarding are handed to other methods, which return false with a text
// when they cannot start, and that text goes to the status line. The selection mask and count
// belong to the shared scene and have their own mutex. fitBoxToSelection turns the selected points
// into the box that the placing controls edit.
const ImVec4 kAmber(0.88f, 0.53f, 0.18f, 1), kLightCyan(0.45f, 0.85f, 0.95f, 1);

// The placed box round the selected points of the cloud in view: their middle, their extent and 2 m more, at
// least 1 m. Points without a position do not count; with none the box stays.
bool fitBoxToSelection(VrShared& shared, const LoadedOctree& cloud, double centre[3], double size[3])
{
    // Starting from the infinities lets the first valid point set both ends on each axis.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool any = false;
    {
        // The lock is held for the whole pass, since the mask must not be resized or refilled
        // while it is being read.
        std::lock_guard lock(shared.pointSelectionMutex);
        const std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
        // The mask may be longer or shorter than the point array, so only the indices both have
        // are looked at.
        const std::size_t n = std::min(mask.size(), cloud.points.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (!mask[i]) continue;
            const OctPoint& p = cloud.points[i];
            if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) continue;
            const double v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
            any = true;
        }
    }
    if (!any) return false;
    for (int k = 0; k < 3; ++k) {
        centre[k] = 0.5 * (lo[k] + hi[k]);
        // The margin is 1 m on each side: points from x = 10 to x = 14 give centre 12 and size 6,
        // and a single point gives a box of 2 m.
        size[k] = std::max(1.0, hi[k] - lo[k] + 2.0);
    }
    return true;
}

}  // namespace

// Runs from top to bottom in a fixed order: what is loaded, the listed regions, following the
// view, placing a box, and the edits kept aside. Later parts test the state afresh, because a
// control further up may have changed it in the same call.
void FullDetailPart::drawFullDetail()
{
    CloudList& list = app.cloudList;
    const LengthText lengths = app.shared.lengthText();
    const int index = list.selectedCloud;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) return;
    CloudSlot& slot = list.clouds[std::size_t(index)];
    LoadedOctree& c = *slot.octree;
    // A cloud that is completely in memory needs no card, unless it has a region, which must stay
    // open to change.
    if (c.points.size() >= c.filePoints && !c.region.active) return;
    // When the card is not open the method leaves without endCard; every path after this line has
    // to reach the endCard at the bottom.
    if (!ui::beginCard("Full detail editable region", ui::paletteColour(ui::Palette::Teal), true, "Full detail##region"))
        return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s is loaded in part: %.1f M of its %.1f M points, an even overview of the whole cloud. Inside "
                       "the region every point loads, and only there can points be selected and edited.",
                       slot.name.c_str(), double(c.points.size()) / 1e6, double(c.filePoints) / 1e6);
    ImGui::PopStyleColor();
    const std::string streaming = list.streamStatusText();
    if (!streaming.empty()) {
        ui::dimText("Streaming the rest: %s.", streaming.c_str());
        ui::itemTooltip("The points outside the working set are read from disk where you look and dropped where you "
                        "do not. They are for the eye only: the tools work on the working set (and, in a region, on "
                        "all of it).");
    }
    if (c.region.active) {
        const float ex = c.region.max[0] - c.region.min[0], ey = c.region.max[1] - c.region.min[1],
                    ez = c.region.max[2] - c.region.min[2];
        // Fewer points loaded than the region holds means the budget cut it short. After a move in
        // place both counts are equal, so the second text appears.
        if (c.regionLoadedPoints < c.regionPoints)
            ImGui::TextColored(kAmber,
                               lengths("Region %.0f x %.0f x %.0f m: %.1f M of its %.1f M points -- bigger than the "
                                       "budget.").c_str(),
                               ex, ey, ez, double(c.regionLoadedPoints) / 1e6, double(c.regionPoints) / 1e6);
        else
            ImGui::TextColored(kLightCyan, lengths("Region %.0f x %.0f x %.0f m: all %.1f M of its points loaded.").c_str(),
                               ex, ey, ez,
                               double(c.regionPoints) / 1e6);
        ImGui::Checkbox("Colour the points outside##rgntint", &app.document.picture.regionTint().on);
        ui::helpMarker("Mixes a colour into every point of this cloud that lies outside the full-detail region -- the "
                       "overview and the streamed detail -- so the editable part stands out. Their own colours (the "
                       "class colours and the intensity colouring included) stay underneath: only how they are drawn "
                       "changes. Off by default; saved with the project.");
        if (app.document.picture.regionTint().on) {
            ImGui::TextUnformatted("Colour");
            ImGui::SameLine();
            // The colour editor needs its floats side by side, so it works on a copy that is
            // written back only when the user changes it.
            ImVec4 colour(app.document.picture.regionTint().colour.x, app.document.picture.regionTint().colour.y, app.document.picture.regionTint().colour.z, 1);
            if (ImGui::ColorEdit3("##rgntintcol", &colour.x, ImGuiColorEditFlags_NoInputs))
                app.document.picture.regionTint().colour = {colour.x, colour.y, colour.z};
            ImGui::SameLine();
            // The share is stored from 0 to 1 and shown in percent, so 0.35 appears as 35. The
            // clamp is needed because a value typed into an ImGui slider with Ctrl+click can lie
            // outside its range.
            float mix = app.document.picture.regionTint().share * 100.0f;
            ImGui::SetNextItemWidth(-1);
            if (ImGui::SliderFloat("##rgntintmix", &mix, 0, 100, "%.0f %% colour"))
                app.document.picture.regionTint().share = std::clamp(mix / 100.0f, 0.0f, 1.0f);
            ui::itemTooltip("How much of the colour is mixed in: 0 %% leaves the points as they are, 100 %% paints them "
                            "the colour.");
        }
    }
    ImGui::Separator();

    // The listed regions and their automatic making.
    const double budget = double(cloudPointBudget(c));
    // The iterator and the rows taken from it hold only as long as the entry exists; the button
    // that removes the list ends both.
    const auto listed = regionLists.find(slot.id);
    const bool hasList = listed != regionLists.end() && !listed->second.empty();
    if (hasList) {
        const std::vector<AutoRegion>& rows = listed->second;
        ImGui::Text("Regions: %zu, overlapping", rows.size());
        ui::helpMarker("Boxes that cover the whole cloud, each small enough to load at full detail, each overlapping "
                       "its neighbours. Click one to load it, or double-click a point of the cloud outside the region "
                       "loaded now: the listed region round that point loads. Selected points hold the region where "
                       "it is. With Follow the view on, the region goes from listed region to listed region as the "
                       "view moves. Saved with the project.");
        std::string wait;
        // Asked once before the rows are drawn, so each row and the amber line below the list use
        // the same answer.
        const bool mustWait = regionBusyReason(&wait);
        const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
        // The box is as tall as its rows up to eight; a longer list scrolls inside it.
        if (ui::reportedBeginListBox("##p_Regions", ImVec2(-1, rowHeight * float(std::min<std::size_t>(rows.size(), 8)) + 6))) {
            // The clipper builds only the rows in sight, so a long list costs no more than a short
            // one. It relies on all rows having the same height.
            ImGuiListClipper clipper;
            clipper.Begin(int(rows.size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const AutoRegion& a = rows[std::size_t(i)];
                    // Exactly the loaded region, as opposed to a row that merely lies inside a
                    // larger loaded box.
                    const bool isLoadedRow = c.region.active && sameRegion(a.region, c.region);
                    bool inside = isLoadedRow;
                    if (c.region.active && !inside) {
                        inside = true;
                        for (int k = 0; k < 3; ++k)
                            inside = inside && a.region.min[k] >= c.region.min[k] - 0.01f && a.region.max[k] <= c.region.max[k] + 0.01f;
                    }
                    char label[160];
                    std::snprintf(label, sizeof label, lengths("Region %d%s   %.0f x %.0f m   %.1f M points##rgnrow%d").c_str(), i + 1,
                                  inside ? " (loaded)" : "", a.region.max[0] - a.region.min[0],
                                  a.region.max[1] - a.region.min[1], double(a.points) / 1e6, i);
                    // Marks a region that uses more than four fifths of the budget, such as 41 M
                    // of 50 M points, as it leaves little for the overview. The flag is kept so
                    // that the colour is popped exactly when it was pushed.
                    const bool amber = double(a.points) > 0.8 * budget;
                    if (amber) ImGui::PushStyleColor(ImGuiCol_Text, kAmber);
                    const bool clicked = ImGui::Selectable(label, inside);
                    if (amber) ImGui::PopStyleColor();
                    // Records the row for the 3D view. The method sets the value only while a row
                    // is hovered and does not reset it.
                    if (ImGui::IsItemHovered()) hoveredRegionRow = i;
                    // A click on the loaded region itself has nothing to do. A row that is only
                    // inside a larger loaded box goes on, because choosing it changes the box.
                    if (!clicked || isLoadedRow) continue;
                    std::int32_t selected = 0;
                    {
                        // The count is copied in a short scope, so the mutex is free again before
                        // the load is started.
                        std::lock_guard lock(app.shared.pointSelectionMutex);
                        selected = app.shared.selectedPointCount;
                    }
                    std::string text;
                    // The order decides which message is shown: a running job first, then a
                    // selection, and the load is tried only if neither stands in the way.
                    if (mustWait) app.shared.setStatus(wait);
                    else if (selected > 0)
                        app.shared.setStatus("Points are selected in this region: clear the selection first (a move would drop it).");
                    else if (!loadRegionAndNeighbours(index, i, &text) && !text.empty())
                        app.shared.setStatus(text);
                }
            ui::reportedEndListBox("##p_Regions");
        }
        if (mustWait) ImGui::TextColored(kAmber, "%s", wait.c_str());
        ImGui::Checkbox("Load neighbor regions##rgnnbr", &loadNeighbours);
        ui::helpMarker("Double-clicking the cloud (or clicking a row) loads the region round that point together with "
                       "its neighbours, then their neighbours, ring by ring, until the share of the memory budget below "
                       "is used -- one box round all of them. The first such move reloads the cloud to make the room; "
                       "after that each move keeps the points the old and the new box share and reads only the rest. "
                       "Every region inside the box is marked loaded in the list. What the box does not use stays for "
                       "the overview of the rest of the cloud.");
        if (loadNeighbours) {
            ImGui::TextUnformatted("Use of the budget");
            float share = neighbourShare * 100.0f;
            ImGui::SetNextItemWidth(ui::helpMarkerReserve());
            // The share stays between 0.1 and 0.9, so both the region and the overview of the rest
            // keep some room.
            if (ImGui::SliderFloat("##rgnnbrshare", &share, 10, 90, "%.0f %%"))
                neighbourShare = std::clamp(share / 100.0f, 0.1f, 0.9f);
            ui::itemTooltip("How much of the memory budget (about %.0f M points) the region and its neighbours may "
                            "take; the rest is the overview of the whole cloud. 70 %% is the default.", budget / 1e6);
        }
        ImGui::Checkbox("Show every region in the 3D view##rgnshowall", &showAllRegions);
        ui::helpMarker("Draws every listed region as a dim box. The row under the mouse is always drawn, in white.");
        if (ImGui::SmallButton("Remove the list##rgnlistclear")) {
            // This ends the life of listed and rows. The code below uses only hasList, which keeps
            // its value until the next call.
            regionLists.erase(slot.id);
            app.shared.setStatus(slot.name + ": the region list removed. The region loaded now stays.");
        }
        ui::itemTooltip("Forget the listed regions. The region loaded now stays loaded.");
    }
    // ImGui derives an item's identity from the whole label, including the text before the ##, so
    // the two titles remember separately whether they are open. The section starts open without a
    // list and closed with one.
    if (ImGui::TreeNodeEx(hasList ? "Create them again##rgnauto" : "Create regions automatically##rgnauto",
                          hasList ? 0 : ImGuiTreeNodeFlags_DefaultOpen)) {
        const float budgetM = float(budget / 1e6);
        // The setting is stored as a share of the budget and shown in millions of points, so it
        // follows the budget when that changes: a share of 0.4 of 50 M shows 20 M, and dragging to
        // 30 M stores 0.6.
        float perRegion = pointsPerRegionShare * budgetM;
        ImGui::TextUnformatted("Points per region");
        ImGui::SetNextItemWidth(ui::helpMarkerReserve());
        // The inner max keeps the upper end from falling below the lower one: a budget of 0.5 M
        // would give 0.4 M, and the slider then ends at 1 M. The test on budget prevents a
        // division by zero.
        if (ImGui::SliderFloat("##rgnautopts", &perRegion, 1.0f, std::max(0.8f * budgetM, 1.0f), "%.0f M") && budget > 0)
            pointsPerRegionShare = std::clamp(float(double(perRegion) * 1e6 / budget), 0.01f, 0.8f);
        ui::itemTooltip("At most this many points in each region, so each loads whole. The budget is about %.0f M "
                        "points; what a region does not use stays for the overview of the rest. 40 %% of the budget "
                        "is the default.", double(budgetM));
        float overlap = regionOverlap * 100.0f;
        ImGui::TextUnformatted("Overlap");
        ImGui::SetNextItemWidth(ui::helpMarkerReserve());
        if (ImGui::SliderFloat("##rgnautoov", &overlap, 0, 50, "%.0f %%")) regionOverlap = std::clamp(overlap / 100.0f, 0.0f, 0.5f);
        ui::itemTooltip("Each region reaches this share of its size into its neighbours, on each side -- so an edge, a "
                        "wall or a road where two regions meet is whole in both.");
        // Making regions needs the node hierarchy, and one job at a time is enough; the texts
        // below tell which of the two is the cause.
        const bool cannot = !c.nodes || regionAutoJob != nullptr;
        ImGui::BeginDisabled(cannot);
        if (ui::accentButton(hasList ? "Create the regions again##rgnautogo" : "Create the regions##rgnautogo",
                             ui::paletteColour(ui::Palette::Teal), ImVec2(-1, 0)))
            startAutoRegions(index);
        ImGui::EndDisabled();
        if (!c.nodes) ui::disabledTooltip("This cloud's octree hierarchy is not in memory.");
        if (regionAutoJob) ui::dimText("Creating the regions...");
        ImGui::TreePop();
    }
    ImGui::Separator();
    ImGui::Checkbox("Follow the view##rgnfollow", &followView);
    ui::helpMarker("Once the view has rested for a moment, a region the orbit centre has left (by a quarter of its "
                   "width) moves there, at the size set below -- the cloud reloads as with the button. Double-click a "
                   "point to move the orbit centre. It holds still while points are selected, and waits while a "
                   "resample is unsaved, while a save or a load runs and while VR is on. Point edits do not hold it: "
                   "they are kept beside the project as the region moves.");
    // With a list the size comes from the listed regions, so the size fields appear only without
    // one.
    if (followView) {
        if (hasList) {
            ui::dimText("It moves among the listed regions.");
        } else {
            ImGui::TextUnformatted(lengths("Size (m)").c_str());
            ImGui::SameLine();
            ImGui::SetNextItemWidth(ui::helpMarkerReserve());
            const double lo = 0.5, hi = 1000000.0;
            // Edits the same placeSize as the box placed further down, so a change in one place
            // shows in the other. Typed values can go past the limits of the drag field and are
            // brought back into range.
            if (ImGui::DragScalarN("##rgnfsize", ImGuiDataType_Double, placeSize, 3, 0.5f, &lo, &hi, "%.1f"))
                for (double& v : placeSize) v = std::clamp(v, lo, hi);
            ui::itemTooltip("Width (X), depth (Y) and height (Z) of the region that follows the view.");
        }
        std::int32_t selected = 0;
        {
            std::lock_guard lock(app.shared.pointSelectionMutex);
            selected = app.shared.selectedPointCount;
        }
        // One cause is shown at a time: the unsaved resample first, then the selection, then VR.
        if (app.document.pointEdits.current.resampled) ImGui::TextColored(kAmber, "Waiting: a resample is not saved (Ctrl+S).");
        else if (selected > 0)
            ImGui::TextColored(kAmber, "Held: points are selected in the region (clear the selection to let it follow).");
        else if (app.vrSession->sessionRunning()) ImGui::TextColored(kAmber, "Waiting: VR is on.");
    }
    ImGui::Separator();

    // Placing or moving the region box.
    const bool busy = app.document.pointEdits.current.resampled || app.loader.running.load() || app.loader.done.load() ||
                      app.projectService->saveRunning() || reloadingSlotId != 0 || app.vrSession->sessionRunning() || moveBusy();
    // Placing belongs to a single cloud. With another cloud selected the box looks unticked here,
    // while the placement itself stays as it was.
    bool placing = placingRegion && placeCloudId == slot.id;
    if (ImGui::Checkbox(c.region.active ? "Move the region" : "Place a region", &placing)) {
        // Written only on a click. Writing it on each call would end a placement that belongs to
        // another cloud as soon as this one is drawn.
        placingRegion = placing;
        if (placing) {
            placeCloudId = slot.id;
            std::array<std::array<float, 3>, 8> corners;
            // A loaded region is the starting point if its corners can be found; otherwise the box
            // starts at the orbit centre and keeps the last size.
            if (c.region.active && regionCornersWorld(slot, c.region, corners)) {
                for (int k = 0; k < 3; ++k) {
                    float lo = corners[0][std::size_t(k)], hi = lo;
                    // The box is upright in the world while the region may be turned with its
                    // cloud, so it takes the extent of all eight corners and can come out larger
                    // than the region.
                    for (const auto& p : corners) lo = std::min(lo, p[std::size_t(k)]), hi = std::max(hi, p[std::size_t(k)]);
                    placeCentre[k] = 0.5 * (double(lo) + double(hi));
                    placeSize[k] = double(hi) - double(lo);
                }
            } else {
                orbitCentreInView(placeCentre);
            }
        }
    }
    ui::helpMarker("An amber box shows where the region will be; the cyan one is the region loaded now. Moving the "
                   "region reloads the cloud: what you see, the Transform, the crops, the selected cloud and the "
                   "detail streamed round the view are kept. Point edits must be saved first, as a reload would drop "
                   "them. Points outside the region cannot be selected. The region is saved with the project.");
    if (placingRegion && placeCloudId == slot.id) {
        double shown[3];
        // The centre is stored relative to the cloud's minimum and shown with it added: a stored
        // 12.5 with a minimum of 500000 reads 500012.5. An edit subtracts the same value again.
        for (int k = 0; k < 3; ++k) shown[k] = placeCentre[k] + c.cloudMin[k];
        ImGui::TextUnformatted("Centre");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ui::helpMarkerReserve());
        if (ImGui::DragScalarN("##rgnctr", ImGuiDataType_Double, shown, 3, 0.5f, nullptr, nullptr, "%.2f"))
            for (int k = 0; k < 3; ++k) placeCentre[k] = shown[k] - c.cloudMin[k];
        ui::helpMarker("The middle of the box, in the coordinates the panels show. Drag, or Ctrl+click to type.");
        ImGui::TextUnformatted(lengths("Size (m)").c_str());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ui::helpMarkerReserve());
        const double lo = 0.5, hi = 1000000.0;
        if (ImGui::DragScalarN("##rgnsize", ImGuiDataType_Double, placeSize, 3, 0.5f, &lo, &hi, "%.1f"))
            for (double& v : placeSize) v = std::clamp(v, lo, hi);
        ui::helpMarker("Width (X), depth (Y) and height (Z) of the box.");
        // From a top view the box's height is easy to miss: a box that stops above the ground selects nothing.
        ui::dimTextItem(lengths("Height: the box %.1f-%.1f m, the cloud %.1f-%.1f m.").c_str(),
                        placeCentre[2] - 0.5 * placeSize[2] + c.cloudMin[2], placeCentre[2] + 0.5 * placeSize[2] + c.cloudMin[2],
                        double(c.boundsMin[2]) + c.cloudMin[2], double(c.boundsMax[2]) + c.cloudMin[2]);
        // Two buttons share the row, and each gives up half of the gap between them.
        const float half = ImGui::GetContentRegionAvail().x * 0.5f - ImGui::GetStyle().ItemSpacing.x * 0.5f;
        if (ImGui::Button("Around the view##rgnview", ImVec2(half, 0))) {
            orbitCentreInView(placeCentre);
            // Width and depth follow the distance to the orbit centre, so from 35 m away the box
            // is 35 x 35 m; the limits keep it usable very close up and very far out. The height
            // stays as set.
            placeSize[0] = placeSize[1] = std::clamp(double(app.document.picture.camera().orbitDistance), 2.0, 2000.0);
        }
        ui::itemTooltip("Centres the box on the point the view orbits about, as wide as the view is far from it.");
        ImGui::SameLine();
        // The selection mask is indexed by the points of the current cloud, so a count above zero
        // says something about this one only if it is that cloud.
        const bool anySelected = app.shared.selectedPointCount > 0 && app.cloudList.current == slot.octree;
        ImGui::BeginDisabled(!anySelected);
        // The return value can be ignored: without a usable point the centre and size are left as
        // they were.
        if (ImGui::Button("Fit the selected points##rgnsel", ImVec2(half, 0)))
            fitBoxToSelection(app.shared, *slot.octree, placeCentre, placeSize);
        ImGui::EndDisabled();
        // ImGui reports no hover for a disabled item unless it is asked to, and the hint is meant
        // for exactly that case.
        if (!anySelected && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", "Select some cloud points first: the box is fitted round them.");
        LoadRegion region;
        // Turns the box placed in the world into a region in the cloud's own frame. Without that
        // frame there is nothing to load, so framed also locks the button below.
        const bool framed = regionFromBox(slot, placeCentre, placeSize, region);
        if (!framed) {
            ImGui::TextColored(kAmber, "This cloud's octree frame could not be read: no region can be placed.");
        } else if (c.nodes) {
            // Turns the detail percentage into the depth down to which points are counted: 100
            // gives level 20, 50 gives 10, and 1 gives 0.2, which rounds to level 0.
            const int level = int(std::lround(double(std::clamp(list.loadDetailPercent, 1, 100)) / 100.0 * 20.0));
            const std::uint64_t estimate = pointsInBox(*c.nodes, region, level);
            // The points now in memory stand for the budget, with 5 % held back because the count
            // is an estimate: with 50 M loaded, a box of up to 47.5 M is announced as loading
            // completely.
            if (0.95 * double(c.points.size()) >= double(estimate))
                ui::dimText("This box holds %.1f M points: all of them will load (budget about %.0f M).",
                            double(estimate) / 1e6, double(c.points.size()) / 1e6);
            else
                ImGui::TextColored(kAmber,
                                   "This box holds %.1f M points, more than the budget (about %.0f M): only part of it "
                                   "will load at full detail. Make it smaller.",
                                   double(estimate) / 1e6, double(c.points.size()) / 1e6);
        }
        ImGui::BeginDisabled(!framed || busy);
        if (ui::accentButton("Load full detail here##rgnload", ui::paletteColour(ui::Palette::Teal), ImVec2(-1, 0))) {
            std::string text;
            // Placing ends only when the move or reload has been accepted; after a refusal the box
            // stays, so it can be changed and tried again.
            if (moveOrReloadRegion(index, region, &text)) placingRegion = false;
            else if (!text.empty()) app.shared.setStatus(text);
        }
        ImGui::EndDisabled();
        if (busy) {
            // The causes that the user can end are named first; what remains is a load, a save or
            // a move that only needs waiting for.
            if (app.document.pointEdits.current.resampled)
                ui::disabledTooltip("This cloud has a resample that is not saved. Save the project first (Ctrl+S): a "
                                    "resample cannot be kept aside for a move.");
            else if (app.vrSession->sessionRunning())
                ui::disabledTooltip("Stop VR first.");
            else
                ui::disabledTooltip("Wait for the load or the save that is running.");
        }
    }
    if (c.region.active) {
        ImGui::BeginDisabled(busy);
        if (ImGui::Button("Back to the overview alone##rgnclear", ImVec2(-1, 0))) {
            std::string text;
            // A region that is not active stands for the overview alone. startRegionMove turns
            // that down as a matter for a reload, so this path does not end in a move in place.
            if (!moveOrReloadRegion(index, LoadRegion{}, &text) && !text.empty()) app.shared.setStatus(text);
            placingRegion = false;
        }
        ImGui::EndDisabled();
        if (busy) ui::disabledTooltip("Save the resample first (Ctrl+S), or wait for the load or save that is running.");
    }

    // Point edits kept beside the project.
    const auto parked = parkedJournals.find(slot.sourcePath);
    // The journals are filed by the cloud's source path and not by its slot. An entry that is null
    // or empty shows nothing.
    if (parked != parkedJournals.end() && parked->second && !parked->second->empty()) {
        const EditJournal& j = *parked->second;
        const std::string deleted = ui::fmtThousands(j.deleted.size()), reclassified = ui::fmtThousands(j.reclassified.size());
        // The plural follows the reclassified count, as that is the number next to the word.
        ImGui::TextColored(kAmber, "Not saved, kept beside the project: %s deleted, %s reclassified point%s.",
                           deleted.c_str(), reclassified.c_str(), plural(j.reclassified.size()));
        const std::string file = parkedEditsPath(app.projectService->filePath());
        // An empty path means the project has not been saved to a file yet, so the edits exist in
        // memory alone and the tooltip says so. Otherwise just the file name is shown, without its
        // folder.
        const std::string where = file.empty() ? std::string("memory (the project has no file yet)") : pathFromUtf8(file).filename().string();
        ui::itemTooltip("Edits made before the region moved: they hold wherever the region goes, Shift+Del still "
                        "undoes the deletes, and Save project (Ctrl+S) writes them into the project. Kept in %s until "
                        "then, so a crash does not lose them.",
                        where.c_str());
        const bool blocked = app.loader.running.load() || app.loader.done.load() || app.projectService->saveRunning() ||
                             reloadingSlotId != 0 || app.vrSession->sessionRunning() || moveBusy();
        ImGui::BeginDisabled(blocked);
        // The button only opens the question. The name must be the same as in BeginPopupModal
        // below, and both calls must sit at the same level of the ID stack, or the popup would not
        // appear.
        if (ImGui::SmallButton("Discard them##rgnedits")) ImGui::OpenPopup("Discard the kept edits?##rgnedits");
        ImGui::EndDisabled();
        ui::itemTooltip("Reload the cloud without these edits (the deleted points back, the classes as saved).");
        // True only while the popup is open, and EndPopup may be called only in that case.
        if (ImGui::BeginPopupModal("Discard the kept edits?##rgnedits", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::Text("Discard %s deleted and %s reclassified point edits of %s?", deleted.c_str(), reclassified.c_str(),
                        slot.name.c_str());
            ui::dimText("The cloud reloads as the project has it. This cannot be undone.");
            if (ui::accentButton("Discard##rgneditsyes", ui::paletteColour(ui::Palette::Red), ImVec2(140, 0))) {
                std::string error;
                // The popup closes whether or not the discard could start; a failure is reported
                // in the status line.
                if (!discardParkedEdits(index, &error) && !error.empty()) app.shared.setStatus(error);
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Keep them##rgneditsno", ImVec2(140, 0)) || ui::isKeyPressed(ui::Key::Escape))
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
    ui::endCard();
}

}  // namespace zelt
