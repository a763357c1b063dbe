// Merging clouds: the ticked clouds are written into one new LAS where they sit now, on a thread of its own
// from copies taken at the start, and the new cloud then opens through the open flow with the shift the
// sources shared, so the file keeps survey coordinates like a saved cloud.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "cloud/cloud_loader.h"
#include "core/plural.h"
#include "platform/utf8_path.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

const ImVec4 kTeal(0.13f, 0.66f, 0.60f, 1);

// Compared exactly, with no tolerance: shifts of 500000 and 500000.001 count as different, because
// one shift has to serve every point of the merged file.
bool sameShift(const double a[3], const std::array<double, 3>& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

// Returns an empty text once the writing thread has started, otherwise the sentence to show. All
// checks and copies are made here, before the start, so a refusal leaves no half-made merge
// behind.
std::string CloudList::startCloudMerge()
{
    CloudWriteJob& job = cloudMergeJob;
    // A result other than 0 belongs to a finished merge that cloudMergePump has not taken yet;
    // starting now would overwrite the path, shift and ids it still needs.
    if (job.busy.load() || job.result.load() != 0) return "A merge is already running.";
    // Ticks go by position in the list. When the number of clouds has changed they no longer line
    // up, so all are set back to ticked.
    if (mergeTicks.size() != clouds.size()) mergeTicks.assign(clouds.size(), 1);
    std::vector<int> ticked;
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (mergeTicks[i] && clouds[i].octree) ticked.push_back(int(i));
    if (ticked.size() < 2) return "Tick two or more open clouds to merge them.";
    // One shift for the merged file: its coordinates are written without it and it is given back at landing.
    const CloudSlot& first = clouds[std::size_t(ticked.front())];
    const std::array<double, 3> shift{first.shift[0], first.shift[1], first.shift[2]};
    for (int i : ticked)
        if (!sameShift(clouds[std::size_t(i)].shift, shift))
            return "Not merged: '" + clouds[std::size_t(i)].name + "' has another global shift than '" + first.name +
                   "'. Give the clouds one shift first.";
    // The merged file is written about the shared frame's origin: a cloud kept beyond its reach cannot go in.
    for (int i : ticked) {
        const CloudSlot& slot = clouds[std::size_t(i)];
        if (const std::string far = tooFarForNewCloudText(*slot.octree, slot.name, app.shared.lengthText()); !far.empty())
            return "Not merged: " + far;
    }
    std::vector<StreamedCloudJob> jobs;
    std::vector<std::uint64_t> ids;
    for (int i : ticked) {
        const CloudSlot& slot = clouds[std::size_t(i)];
        StreamedCloudJob streamed;
        if (!prepareStreamedCloudJob(i, shift.data(), streamed))
            return "Not merged: " + partialLoadMessage(*slot.octree, slot.name);
        // Every merged cloud's filter-hidden points go in, read from a copy so that edits meanwhile do not
        // reach the job and no cloud has to be hidden again afterwards.
        streamed.cloud = writeSnapshot(slot);
        streamed.colourOverride.reset();
        jobs.push_back(std::move(streamed));
        // Ids are kept rather than indices, since the list may change while the merge runs; the
        // pump finds the sources again by id.
        ids.push_back(slot.id);
    }
    std::string folder;
    // The merged file is placed by the first ticked cloud that has a source path; when none has
    // one, the folder passed on is empty.
    for (int i : ticked)
        if (!clouds[std::size_t(i)].sourcePath.empty()) {
            folder = utf8Of(pathFromUtf8(clouds[std::size_t(i)].sourcePath).parent_path());
            break;
        }
    const std::string las = app.projectService->newWorkCloudPath(folder, "merged");
    if (las.empty()) return "Not merged: no folder for the merged cloud.";
    // The path and the jobs are captured by value, so the thread works on its own copies and does
    // not touch the cloud list.
    auto body = [las, jobs](CloudWriteJob& run, std::string& message) {
        std::uint64_t sum = 0;
        bool normals = false;
        for (const StreamedCloudJob& j : jobs) {
            // A partly loaded cloud counts with its whole file: 2 M points in memory out of 10 M
            // adds 10 M to the total.
            sum += std::max<std::uint64_t>(j.cloud->points.size(), j.cloud->filePoints);
            // One file has one point layout, so a single cloud with normals is enough to open it
            // with them.
            normals |= zelt::cloudHasNormals(*j.cloud);
        }
        run.setText("Writing the merged LAS...");
        std::string error;
        LasStreamWriter writer;
        bool ok = writer.open(pathFromUtf8(las), jobs.front().origin, normals, &error);
        std::uint64_t done = 0;
        // The first cloud that fails or is cancelled ends the loop, and the error it left goes
        // into the message below.
        for (std::size_t k = 0; ok && k < jobs.size(); ++k) {
            const std::uint64_t count = std::max<std::uint64_t>(jobs[k].cloud->points.size(), jobs[k].cloud->filePoints);
            const FractionFn progress = [&run, done, count, sum](float f) {
                // Clouds weigh by their points: with 10 M done and a second cloud of 30 M half
                // written, this gives (10 + 15) / 40 = 0.625. The lower bound of 1 avoids dividing
                // by zero when the total is 0.
                run.progress = float((double(done) + double(count) * f) / double(std::max<std::uint64_t>(sum, 1)));
            };
            ok = writeCloudToLas(jobs[k], writer, &error, progress, &run.cancel);
            done += count;
        }
        if (ok) ok = writer.finish(&error);
        message = ok ? "Merged " + std::to_string(jobs.size()) + " clouds (" + std::to_string(writer.count()) +
                           " points) into " + utf8Of(pathFromUtf8(las).filename()) + "."
                     : "Merge failed: " + error;
        return ok;
    };
    std::string why;
    if (!job.start("Merging...", std::move(body), why)) return "Not merged: the merge could not start (" + why + ").";
    // Set only after a successful start; the thread does not read these members, the pump does
    // when the result arrives.
    mergedPath = las;
    mergedShift = shift;
    mergedCloudIds = ids;
    app.shared.setStatus("Merging " + std::to_string(jobs.size()) + " clouds...");
    return {};
}

// Returns at once while there is no result. Sources are unloaded only after a successful write, so
// a failed merge leaves the list as it was.
void CloudList::cloudMergePump()
{
    std::string status;
    const int result = cloudMergeJob.takeResult(status);
    if (result == 0) return;
    // The test looks only at the start of the text; failures worded by the job body already carry
    // the prefix and do not get it twice.
    if (result == 2 && status.rfind("Merge failed: ", 0) != 0) status = "Merge failed: " + status;  // a thrown error
    std::fprintf(stderr, "[cloud] %s\n", status.c_str());
    if (result == 1) {
        // The sources go first, last slot first, so the indices still to visit stay valid.
        if (mergeUnloadSources)
            for (int i = int(clouds.size()) - 1; i >= 0; --i)
                if (std::find(mergedCloudIds.begin(), mergedCloudIds.end(), clouds[std::size_t(i)].id) != mergedCloudIds.end())
                    removeCloud(i);
        // Layer and shift are filed under the new path before the load starts, ready for its
        // landing. With a shift of -500000, a point shown at 12.5 is written as 500012.5 and comes
        // back to 12.5.
        pendingLayers[mergedPath] = "MERGED_POINT_CLOUD";
        pendingShifts[mergedPath] = mergedShift;
        currentCloudPath = mergedPath;
        doLoadCloud();
        app.shared.setStatus(status + " Opening it.");
    } else {
        app.shared.setStatus(status);
    }
    app.projectService->setMessage(status);
    mergedCloudIds.clear();
    mergedPath.clear();
}

void CloudList::finishCloudMerge() { cloudMergeJob.stop(); }

void CloudList::drawMergeCard()
{
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(kTeal.x * 0.6f, kTeal.y * 0.6f, kTeal.z * 0.6f, 1));
    const bool open = ImGui::CollapsingHeader("Merge clouds");
    // Popped before the early return below, as ImGui needs every push matched on each path.
    ImGui::PopStyleColor();
    if (!open) return;
    if (clouds.size() < 2) {
        ImGui::TextDisabled("Open two or more clouds to merge them.");
        return;
    }
    ImGui::TextWrapped("Writes the ticked clouds into ONE new LAS -- where they sit now, transforms and shifts "
                       "included -- builds its octree and opens the merged cloud on a MERGED_POINT_CLOUD layer.");
    // Repeated here because clouds can open or close between frames, and the loop below indexes
    // the ticks by slot.
    if (mergeTicks.size() != clouds.size()) mergeTicks.assign(clouds.size(), 1);
    const bool busy = cloudMergeJob.busy.load();
    std::size_t count = 0;
    std::uint64_t points = 0;
    for (std::size_t l = 0; l < clouds.size(); ++l) {
        const CloudSlot& slot = clouds[l];
        // The checkboxes share one label, so the slot number is what gives each its own ImGui id.
        ImGui::PushID(int(l));
        bool tick = mergeTicks[l] != 0;
        if (ImGui::Checkbox("##mpick", &tick)) mergeTicks[l] = tick ? 1 : 0;
        ImGui::SameLine();
        const double m = slot.octree ? double(slot.octree->points.size()) / 1e6 : 0.0;
        const bool part = slot.octree && slot.octree->points.size() < slot.octree->filePoints;
        ImGui::Text("%s   %.1f M%s%s", slot.name.c_str(), m, part ? "  (loaded in part)" : "",
                    int(l) == selectedCloud ? "  (selected)" : "");
        ImGui::PopID();
        // The same condition as in startCloudMerge, so the button's count agrees with the clouds
        // it would take. The points added are those in memory.
        if (mergeTicks[l] && slot.octree) {
            ++count;
            points += slot.octree->points.size();
        }
    }
    ImGui::Text("%zu cloud%s, %.1f M points", count, plural(count), double(points) / 1e6);
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Deleted points are left out; hidden classes and filtered points are written (they are view "
                          "filters). The merged cloud opens on its own MERGED_POINT_CLOUD layer with the global shift "
                          "the clouds share, and the project should be saved afterwards so it references the new file.");
    // Read by the pump when the merge ends, so a change made while it runs still counts.
    ImGui::Checkbox("Unload unmerged clouds", &mergeUnloadSources);
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Ticked, the clouds that went into the merge are unloaded once the merged cloud is written, so "
                          "only the merged one is left -- what a merge always did. Unticked, they stay open beside it "
                          "(hide their layer to compare the two).");
    // startCloudMerge does not itself check for a running load, save or VR session; another caller
    // would have to do so.
    ImGui::BeginDisabled(busy || count < 2 || app.loader.running.load() || cloudSaveJob.busy.load() || app.vrSession->sessionRunning());
    ImGui::PushStyleColor(ImGuiCol_Button, kTeal);
    if (ImGui::Button("Merge into a new cloud##merge", ImVec2(-1, 0))) {
        const std::string refusal = startCloudMerge();
        if (!refusal.empty()) app.shared.setStatus(refusal);
    }
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    // busy was read before the button was drawn, so the bar first appears in the frame after the
    // start.
    if (busy) {
        const std::string status = cloudMergeJob.textNow();
        ImGui::ProgressBar(std::clamp(cloudMergeJob.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), status.c_str());
    }
}

}  // namespace zelt
