// Joining a project: the finished join read is parked, far projects ask the shift question first, and the
// join merges the drawing and queues the joined clouds with their state lines, moved by the shift.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "ui/skin.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "platform/json_file.h"
#include "platform/notes.h"
#include "project/join_merge.h"
#include "project/project_join.h"
#include "project/project_load.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace zelt {

// Brings a second project into the open one. A finished read is parked in pendingJoin, and the
// centres of the two projects are compared. Near ones, or ones whose centres can't be estimated,
// merge at once with no shift, while far ones wait for the answer given in the shift question.
// That answer travels through joinShift and joinAnswered, which the frame's machinery takes before
// calling the merge. The merge empties pendingJoin first, then adds the drawing and queues the
// clouds that aren't open yet.
void ProjectFlow::landJoin(ProjectLoadJob& job)
{
    // Starts from an empty record, so nothing of an earlier parked join, such as its shift or
    // distance, carries over.
    pendingJoin = PendingJoin{};
    pendingJoin.path = job.path;
    pendingJoin.store = std::move(job.joinStore);
    // The ids of the clouds its results were made from are the joined project's own: they name none here.
    for (Surface3d& s : pendingJoin.store.surfaces) s.sourceCloud = 0;
    for (draw::Object& o : pendingJoin.store.drawing.objects) o.sourceCloud = 0;
    pendingJoin.cloudList = job.cloudList;
    // The single cloud path counts only when the list is empty, so a cloud named in both isn't
    // queued twice.
    if (pendingJoin.cloudList.empty() && !job.cloud.empty()) pendingJoin.cloudList.push_back(job.cloud);
    pendingJoin.cloudStates = job.cloudStates;
    pendingJoin.report = std::move(job.report);
    pendingJoin.pack = job.pack;
    pendingJoin.pending = true;
    std::array<double, 3> open{}, joined{};
    if (joinShiftEstimate(open, joined)) {
        const Centre3 delta{open[0] - joined[0], open[1] - joined[1], open[2] - joined[2]};
        // Straight-line distance over all three axes: centres 400 apart in X and 300 in Y give
        // 500. At exactly kJoinQuestionDistance no question is asked.
        pendingJoin.distance = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
        if (pendingJoin.distance > kJoinQuestionDistance) {
            // Only a proposal: the question shows this value in editable fields, and nothing moves
            // until the user answers.
            pendingJoin.shift = roundedJoinShift(delta);
            joinQuestionRequested = true;
        }
    }
    // With a question requested the join stays parked, and joinProject runs only after an answer.
    if (!joinQuestionRequested) joinProject({0, 0, 0});
}

// Finds a cloud's centre without loading its points, trying pack entries first and then the
// octree's metadata file. On false, centre is left as it was, so the caller must skip that cloud.
bool ProjectFlow::cloudCentreFor(const std::string& path, std::array<double, 3>& centre)
{
    const auto fromEntry = [&](const pack::CloudEntry& e) {
        // The midpoint of the box on each axis: a cloud from 100 to 300 in X has its centre at
        // 200.
        for (int a = 0; a < 3; ++a) centre[a] = (e.cloudMin[a] + e.cloudMax[a]) / 2;
        return true;
    };
    if (auto source = cloudSourceFor(path); source && source->isPack()) return fromEntry(source->entry);
    // The parked pack is searched directly because its sources are adopted only in joinProject,
    // after this estimate has been made.
    if (pendingJoin.pack)
        if (const pack::CloudEntry* e = pendingJoin.pack->toc.findCloud(path)) return fromEntry(*e);
    std::string text;
    if (!readWholeFile(cloudOctreeFolder(path) / "metadata.json", text)) return false;
    const std::optional<Centre3> c = centreFromOctreeMetadata(text);
    if (!c) return false;
    centre = *c;
    return true;
}

// Compares one loaded cloud of the open project with the mean centre of the joined clouds, or with
// the joined drawing when no cloud centre is found. False means one side has nothing to measure,
// and landJoin then joins without a shift.
bool ProjectFlow::joinShiftEstimate(std::array<double, 3>& open, std::array<double, 3>& joined)
{
    const CloudList& cl = app.cloudList;
    const CloudSlot* slot = nullptr;
    // The selected cloud is preferred, but the index may be -1 or its slot may have no octree yet.
    // The loop below then takes the first cloud that has one.
    if (cl.selectedCloud >= 0 && std::size_t(cl.selectedCloud) < cl.clouds.size() && cl.clouds[std::size_t(cl.selectedCloud)].octree)
        slot = &cl.clouds[std::size_t(cl.selectedCloud)];
    for (std::size_t i = 0; !slot && i < cl.clouds.size(); ++i)
        if (cl.clouds[i].octree) slot = &cl.clouds[i];
    if (!slot) return false;
    const LoadedOctree& o = *slot->octree;
    // The bounds are relative to cloudMin, so it is added back: bounds of -50 to 150 with a
    // cloudMin of 1000 give 1050. Working in double keeps large coordinates exact enough.
    for (int a = 0; a < 3; ++a) open[a] = (double(o.boundsMin[a]) + double(o.boundsMax[a])) / 2 + o.cloudMin[a];

    std::array<double, 3> sum{};
    int found = 0;
    for (std::size_t i = 0; i < pendingJoin.cloudList.size(); ++i) {
        std::array<double, 3> c{};
        if (!cloudCentreFor(pendingJoin.cloudList[i], c)) continue;
        // State lines pair with paths by index, and the list may be shorter. A saved shift is
        // added so the centre is where the cloud stands in its own project.
        if (i < pendingJoin.cloudStates.size()) {
            CloudSlot parsed;
            if (app.cloudList.applyCloudStateLine(pendingJoin.cloudStates[i], parsed))
                for (int a = 0; a < 3; ++a) c[a] += parsed.shift[a];
        }
        for (int a = 0; a < 3; ++a) sum[a] += c[a];
        ++found;
    }
    if (found > 0) {
        // Divides by the clouds that gave a centre, not by the list's length, so an unreadable one
        // doesn't pull the mean towards zero. Centres 100 and 300 with a third missing give 200.
        for (int a = 0; a < 3; ++a) joined[a] = sum[a] / found;
        return true;
    }
    const std::optional<Centre3> drawing = joinedDrawingCentre(pendingJoin.store);
    if (!drawing) return false;
    joined = *drawing;
    return true;
}

// Merges the parked join, moved by the given shift in metres. Without a parked join it does
// nothing.
void ProjectFlow::joinProject(std::array<double, 3> shift)
{
    if (!pendingJoin.pending) return;
    PendingJoin join = std::move(pendingJoin);
    // Moving leaves plain members such as pending unchanged, so the record is reset explicitly.
    // Otherwise a second call would pass the guard above with an emptied store.
    pendingJoin = PendingJoin{};
    std::vector<std::string> layerNames;
    // Saved cloud states refer to layers by their index in the joined project. The names are kept
    // so these indices can be translated once the layers are merged.
    for (const Layer& l : join.store.layers) layerNames.emplace_back(l.name);
    const std::size_t drawn = join.store.lines.size() + join.store.faces.size() + join.store.dimensions.size() +
                              join.store.surfaces.size();
    std::string error;
    // A failed merge returns before any pack is adopted or cloud queued. The parked join is
    // already gone, so another try has to read the file again.
    if (!mergeJoinedProject(app.shared, join.store, {shift[0], shift[1], shift[2]}, &error)) {
        projectMessage = "Join failed: " + error;
        app.shared.setStatus(projectMessage);
        return;
    }
    adoptPackSources(join.pack, false);
    CloudList& cl = app.cloudList;
    int opening = 0;
    bool someOpen = false;
    if (app.shared.vrRunning.load() == 0) {
        for (std::size_t k = 0; k < join.cloudList.size(); ++k) {
            const std::string& path = join.cloudList[k];
            if (path.empty()) continue;
            // Queued paths count as open too, so a path listed twice in the joined project is
            // queued only once.
            const bool open = std::any_of(cl.clouds.begin(), cl.clouds.end(), [&](const CloudSlot& s) { return s.sourcePath == path; }) ||
                              std::find(cl.queuedOpens.begin(), cl.queuedOpens.end(), path) != cl.queuedOpens.end();
            if (open) {
                someOpen = true;
                continue;
            }
            CloudSlot slot;
            bool visible = true;
            const bool parsed = k < join.cloudStates.size() && cl.applyCloudStateLine(join.cloudStates[k], slot, &visible);
            // The join shift adds to the cloud's own: a saved 10 and a join shift of 500 give 510.
            for (int a = 0; a < 3; ++a) slot.shift[a] += shift[a];
            std::int32_t layer = -1;
            if (parsed && slot.layer >= 0 && std::size_t(slot.layer) < layerNames.size()) {
                std::lock_guard lock(app.shared.layersMutex);
                // Looks the layer up by name, since its position may differ here: index 2 in the
                // joined project may be index 5 in the open one. Without a match the layer stays
                // -1.
                for (std::size_t i = 0; i < app.shared.layers.size(); ++i)
                    if (layerNames[std::size_t(slot.layer)] == app.shared.layers[i].name) {
                        layer = std::int32_t(i);
                        break;
                    }
            }
            slot.layer = layer;
            cl.queuedOpens.push_back(path);
            // The state is written out again with the new shift and layer, and waits under the
            // path for the queued open.
            cl.pendingStateLines[path] = cl.cloudStateLine(slot, visible);
            cl.stateLineTables.guidedCloudTexts.erase(path);  // a joined project never restores a guided run
            projectClouds.insert(path);
            ++opening;
        }
    }
    const bool shifted = shift[0] != 0 || shift[1] != 0 || shift[2] != 0;
    projectMessage = "Project joined.";
    std::string landed = joinReport(pathFromUtf8(join.path).filename().string(), drawn, opening, shifted, someOpen);
    // A joined file that was not read as written says so as an opened one does; the notes of the open project
    // stay when the joined one was read whole. What was merged makes the project count as changed.
    if (!join.report.notes.empty()) sayReadNotes(join.path, join.report, landed);
    app.shared.setStatus(landed);
    note("project joined: %zu drawn items, %d clouds opening", drawn, opening);
}

// Called each frame after the machinery, so an answer given here is acted on in the next frame.
void ProjectFlow::drawJoinShiftQuestion()
{
    const char* id = "Join: apply a shift?##joinshift";
    if (joinQuestionRequested) {
        joinQuestionRequested = false;
        if (pendingJoin.pending) ImGui::OpenPopup(id);
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Closes the window if the parked join has gone meanwhile, since the fields below edit it.
    if (!pendingJoin.pending) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::TextUnformatted(joinDistanceQuestion(pathFromUtf8(pendingJoin.path).filename().string(),
                                                pendingJoin.distance, app.shared.lengthText())
                               .c_str());
    ImGui::TextUnformatted("One is probably in local coordinates and the other in geographic ones.");
    ImGui::TextUnformatted("The shift below moves EVERYTHING of the project being joined -- its");
    ImGui::TextUnformatted("clouds and its drawing -- onto the open one. It is added to their");
    ImGui::TextUnformatted("coordinates, like a cloud's global shift, and saved with the project.");
    ImGui::Spacing();
    static const char* const labels[] = {"Shift X (m)", "Shift Y (m)", "Shift Z (m)"};
    static const char* const ids[] = {"##jsx", "##jsy", "##jsz"};
    for (std::size_t a = 0; a < 3; ++a) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(app.shared.lengthText()(labels[a]).c_str());
        ImGui::SameLine(ImGui::GetFontSize() * 7.0f);
        ImGui::SetNextItemWidth(220);
        ImGui::InputDouble(ids[a], &pendingJoin.shift[a], 0.0, 0.0, "%.3f");
    }
    ImGui::Spacing();
    if (ui::accentButton("Apply the shift", ui::paletteColour(ui::Palette::Green), ImVec2(170, 0))) {
        // A typed infinity or NaN becomes 0 on that axis alone, so it can't reach the coordinates.
        for (int a = 0; a < 3; ++a) joinShift[std::size_t(a)] = std::isfinite(pendingJoin.shift[std::size_t(a)]) ? pendingJoin.shift[std::size_t(a)] : 0.0;
        joinAnswered = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep its coordinates", ImVec2(170, 0))) {
        joinShift = {0, 0, 0};
        joinAnswered = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel the join", ImVec2(150, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        // Dropping the parked record is enough to cancel, because nothing is merged before an
        // answer.
        pendingJoin = PendingJoin{};
        app.shared.setStatus("Join cancelled: nothing was added.");
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace zelt
