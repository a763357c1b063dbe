// The 3D surface delete question and the deletion it confirms.
#include "app/panels/floating/surface_delete_dialog.h"

#include "app/app.h"
#include "app/document/document.h"
#include "app/panels/docked/desk_panels.h"
#include "app/view/shell.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "scene/undo_stack.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>

namespace zelt {

// Pressing Delete only raises a flag; the next draw turns it into a modal question, and the
// surfaces go when its red button is clicked. While the question is open, each draw counts afresh
// what the picked surfaces hold. Picks are positions in the shared surface list, so every use
// checks them against its current length under the surfaces mutex, and the selection is emptied
// once a deletion has run.
SurfaceDeleteCounts countSurfacesToDelete(VrShared& shared, const std::vector<int>& picked)
{
    SurfaceDeleteCounts c;
    c.picked = picked.size();
    std::lock_guard lock(shared.surfacesMutex);
    for (int index : picked) {
        if (index < 0 || std::size_t(index) >= shared.surfaces.size()) continue;
        const Surface3d& s = shared.surfaces[std::size_t(index)];
        c.points += s.vertices.size();
        c.links += s.breakLines.size();
    }
    return c;
}

std::string surfaceDeleteLine(const SurfaceDeleteCounts& counts)
{
    // With 120 points and no links the line reads "120 point(s) will go. The CAD lines stay.";
    // with 3 links, " and 3 break line link(s)" follows the points.
    const std::string links =
        counts.links == 0 ? std::string() : " and " + std::to_string(counts.links) + " break line link(s)";
    return std::to_string(counts.points) + " point(s)" + links + " will go. The CAD lines stay.";
}

std::size_t deleteSurfaces(VrShared& shared, UndoHistory& history, const std::vector<int>& picked, std::size_t* kept)
{
    // The lock flags are copied out first, so the layers mutex is released before the surfaces
    // mutex is taken and the two are not nested here.
    std::vector<bool> lockedLayers;
    {
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers) lockedLayers.push_back(l.locked != 0);
    }
    // Taken before anything is erased, since this is the state the undo step is given.
    const SurfaceSnapshot before = snapshotSurfaces(shared);
    std::size_t removed = 0, stayed = 0;
    {
        std::lock_guard lock(shared.surfacesMutex);
        std::vector<bool> doomed(shared.surfaces.size(), false);
        for (int index : picked) {
            // The negative test comes before the cast, which would turn -1 into a huge index. A
            // pick already marked is skipped, so picks {2, 2, 9} on five unlocked surfaces remove
            // one.
            if (index < 0 || std::size_t(index) >= shared.surfaces.size() || doomed[std::size_t(index)]) continue;
            const Surface3d& s = shared.surfaces[std::size_t(index)];
            // A surface whose layer number is negative or past the end of the layer list counts as
            // on an unlocked layer.
            const bool layerLocked = s.layer >= 0 && std::size_t(s.layer) < lockedLayers.size() && lockedLayers[std::size_t(s.layer)];
            if (s.locked || layerLocked) {
                ++stayed;
                continue;
            }
            doomed[std::size_t(index)] = true;
            ++removed;
        }
        if (removed > 0) {
            std::size_t at = 0;
            // The predicate receives the surface and not its position, so a counter held by
            // reference walks the marks beside it. Marks {0,1,0,1,0} leave the first, third and
            // fifth surfaces.
            std::erase_if(shared.surfaces, [&](const Surface3d&) { return doomed[at++]; });
        }
    }
    // Set before the early return, so a caller still learns that locked surfaces stayed when none
    // was removed. Null means the caller does not want the number.
    if (kept) *kept = stayed;
    if (removed == 0) return 0;
    // Reached only when the list changed, so a deletion that removes nothing neither bumps the
    // revision nor adds an undo step.
    shared.surfacesRevision.fetch_add(1);
    recordSurfacesUndo(shared, history, before.surfaces);
    return removed;
}

SurfaceDeleteDialog::SurfaceDeleteDialog(App& owner) : app(owner) {}

bool SurfaceDeleteDialog::deleteKey()
{
    if (app.view.surfaceSelection.empty()) return false;
    deleteSurfacesAsk = true;
    return true;
}

void SurfaceDeleteDialog::draw()
{
    const char* const id = "Delete 3D surface(s)?##surfdel";
    // ImGui ties a popup to the ID stack where it is opened, so the key handler leaves a flag and
    // the opening happens here, beside the matching begin call.
    if (deleteSurfacesAsk) {
        ImGui::OpenPopup(id);
        deleteSurfacesAsk = false;
    }
    // The position is set only while the question is open, so it never moves another window.
    if (!ImGui::IsPopupOpen(id)) return;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // No close button and no Escape: only the buttons answer.
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    std::vector<int>& picked = app.view.surfaceSelection;
    const SurfaceDeleteCounts counts = countSurfacesToDelete(app.shared, picked);
    ImGui::Text("Delete %zu selected 3D surface(s)?", counts.picked);
    ImGui::TextUnformatted(surfaceDeleteLine(counts).c_str());
    ImGui::TextUnformatted("Undo (Ctrl+Z) brings it back.");
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.70f, 0.22f, 0.22f, 1.0f));
    const bool confirmed = ImGui::Button("Delete surface(s)", ImVec2(170, 0));
    ImGui::PopStyleColor();
    if (confirmed) {
        std::size_t kept = 0;
        const std::size_t removed = deleteSurfaces(app.shared, app.document.history, picked, &kept);
        // Erasing shifts the positions of later surfaces, so the old picks would point at the
        // wrong ones. This is the view's own selection, and surfaces that were kept drop out of it
        // too.
        picked.clear();
        std::string status = std::to_string(removed) + " 3D surface(s) deleted";
        if (kept > 0) status += " -- " + std::to_string(kept) + " locked (or on a locked layer) kept";
        app.shared.setStatus(status);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace zelt
