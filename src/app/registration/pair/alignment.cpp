// The alignment queue of the Layers panel's and the 3D view's align commands: one request a cloud onto a
// reference, run one after the other on one registration job; each landing moves the cloud with its bundle in
// one undo group and links the two clouds. When the queue runs dry the "Alignment" window lists the results,
// with Keep and Revert.
#include "app/registration/part.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "app/common/job_progress.h"
#include "app/registration/window/headings.h"
#include "app/registration/job_records.h"
#include "app/registration/window/panel_colours.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {

namespace {

const ImVec4 kBad(1.0f, 0.5f, 0.45f, 1.0f);
const ImVec4 kGood(0.45f, 0.9f, 0.55f, 1.0f);
const ImVec4 kLow(1.0f, 0.75f, 0.3f, 1.0f);

}  // namespace

// Stores cloud ids rather than slot indices, since the list may change before the request's turn
// comes; alignmentQueuePump looks the slots up again. Mode 1 is coarse and every other value fine.
// The returned text is empty when an index is out of range, and nothing is queued then.
std::string RegistrationPart::queueAlignment(int moving, int target, int mode)
{
    const CloudList& list = app.cloudList;
    if (moving < 0 || target < 0 || std::size_t(moving) >= list.clouds.size() || std::size_t(target) >= list.clouds.size())
        return "";
    const CloudSlot& m = list.clouds[std::size_t(moving)];
    const CloudSlot& t = list.clouds[std::size_t(target)];
    alignQueue.push_back({m.id, t.id, std::uint8_t(mode == 1)});
    return std::string(mode == 1 ? "Coarse align" : "Fine align") + ": " + m.name + " onto " + t.name + " queued";
}

// Works out the viewpoints that alignmentParams left open, as part of the job rather than of the
// call that starts it. A cloud with an empty floor sample keeps the viewpoint and flag it already
// has. A failure is thrown again with a text that names this step, because the reader's own
// message would not tell the user what was being done.
void estimateViewpoints(const AlignEstimates& estimates, const PatternScannerRead& read, RegParams& p)
{
    try {
        if (!estimates.reference.floorSample.empty())
            p.hasReferenceViewpoint = estimateStation(estimates.reference, read, p.referenceViewpoint);
        if (!estimates.moving.floorSample.empty())
            p.hasMovingViewpoint = estimateStation(estimates.moving, read, p.movingViewpoint);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("reading the scanner positions from the scans' patterns failed (") +
                                 e.what() + ")");
    }
}

// Builds the job's settings from a copy of the part's params, so one request's choices do not leak
// into the next. A coarse request turns on the global search and the coarse pass, a fine one uses
// ICP instead; the fine pass runs for both.
RegParams RegistrationPart::alignmentParams(const AlignRequest& r, int reference, int moving, AlignEstimates& estimates) const
{
    RegParams p = params;
    p.lengths = app.shared.lengthText();
    p.globalSearch = r.coarse != 0;
    p.useIcp = r.coarse == 0;
    p.doCoarse = r.coarse != 0;
    p.doFine = true;
    // With a capture range of 1.5, a fine request gets a distance of 0.5 here and an ICP gate of
    // 0.5, while a coarse one gets 0 and a gate of 1.5. With no range set, the fine distance is 0
    // and the coarse gate falls back to 2.
    p.fineOnlyDistance = !r.coarse && settings.captureRange > 0 ? double(settings.captureRange) / 3 : 0.0;
    p.icpGate = r.coarse ? (settings.captureRange > 0 ? double(settings.captureRange) : 2.0) : 0.5;
    p.yawSearchDeg = r.coarse ? double(settings.yawSearch) : 5.0;
    p.guardDeg = settings.maxTurn;
    p.iterations = settings.icpIterations;
    p.hasReferenceStation = app.cloudList.scannerPositionWorld(reference, p.referenceStation);
    p.hasMovingStation = app.cloudList.scannerPositionWorld(moving, p.movingStation);
    // Without a station record the normals turn toward the estimated station, as in a batch.
    if (!r.coarse && !p.hasReferenceStation)
        p.hasReferenceViewpoint = stationEstimateWorld(*this, reference, p.referenceViewpoint, estimates.reference);
    if (!r.coarse && !p.hasMovingStation)
        p.hasMovingViewpoint = stationEstimateWorld(*this, moving, p.movingViewpoint, estimates.moving);
    return p;
}

// Meant to be called again and again: one call lands at most one finished job and starts at most
// one request. A nonzero alignMoving means a job is under way, and the landing comes first so that
// the next request can start in the same call. Every request ends as one entry in alignResults,
// whether it was applied, failed or was refused.
void RegistrationPart::alignmentQueuePump()
{
    CloudList& list = app.cloudList;
    alignJob.takeLog();
    if (alignMoving != 0 && alignJob.hasResult()) {
        AlignResult res;
        res.movingId = alignMoving;
        res.referenceId = alignReference;
        res.result = alignJob.takeResult();
        // Either slot is negative if its cloud was closed while the job ran; the result is then
        // listed but moves nothing.
        const int m = list.loadedSlotForId(alignMoving), ref = list.loadedSlotForId(alignReference);
        // The result is a change from the poses the job read: a cloud moved meanwhile would be carried off by it.
        const std::vector<std::string> movedMeanwhile = jobRecords(*this).alignmentStart.movedSince(list);
        jobRecords(*this).alignmentStart.clear();
        // Setting the error here is what keeps the block below from applying the pose. Only a good
        // result is overwritten, so an error from the job itself keeps its own text.
        if (m >= 0 && ref >= 0 && res.result.error.empty() && res.result.ok && !movedMeanwhile.empty())
            res.result.error = movedCloudsText(movedMeanwhile) + " moved while it ran -- align again";
        if (m >= 0 && ref >= 0 && res.result.error.empty() && res.result.ok) {
            CloudSlot& slot = list.clouds[std::size_t(m)];
            const LoadedOctree& c = *slot.octree;
            const double centre[3] = {0.5 * (c.boundsMin[0] + c.boundsMax[0]), 0.5 * (c.boundsMin[1] + c.boundsMax[1]),
                                      0.5 * (c.boundsMin[2] + c.boundsMax[2])};
            const RigidPose& t = res.result.pose;
            // The distance is how far the centre of the cloud's box travels, not the length of the
            // translation, which says little when the rotation is about a distant origin. A
            // quarter turn about z with no translation takes a centre at (10, 0, 0) to (0, 10, 0),
            // so moved2 is 200 and the cloud moved 14.14. It has to be worked out before the pose
            // is applied, while the bounds are still the old ones.
            double moved2 = 0;
            for (int r = 0; r < 3; ++r) {
                double v = t.t[std::size_t(r)] - centre[r];
                for (int k = 0; k < 3; ++k) v += t.r[std::size_t(3 * r + k)] * centre[k];
                moved2 += v * v;
            }
            res.moved = std::sqrt(moved2);
            const PoseMatrix kept = slot.pose;
            // emplace leaves an existing entry alone, so a cloud aligned twice before the user
            // answers goes back to where it stood before the first alignment.
            alignPosesBefore.emplace(slot.id, kept);
            // One undo group: the alignment with every member it carries undoes as one step.
            app.document.picture.bumpTransformRevision();
            // The group number must stay set until moveBundleWith has run and go back to 0
            // afterwards, or later edits would join this undo step.
            list.undoGroup = ++list.undoGroupCounter;
            // Nine rotation values row by row, then the three of the translation.
            double values[12];
            for (int i = 0; i < 9; ++i) values[i] = t.r[std::size_t(i)];
            for (int i = 0; i < 3; ++i) values[9 + i] = t.t[std::size_t(i)];
            list.applyRegistrationPose(m, values);
            res.applied = true;
            // The members follow the change from the kept pose to the new one. Their old poses go
            // into alignPosesBefore as well, where revertAlignments looks them up; a member
            // without an entry there would not be put back.
            res.lockedLeft = list.moveBundleWith(m, alignReference, kept, &alignPosesBefore, &res.carried, "bundle carried");
            list.undoGroup = 0;
            CloudLink link;
            link.cloudA = alignReference;
            link.cloudB = alignMoving;
            // Read after the move, so the link holds the poses the two clouds have now.
            link.relPose = relativePose(list.clouds[std::size_t(ref)].pose, list.clouds[std::size_t(m)].pose);
            link.quality0 = res.result.fitness;
            link.quality1 = res.result.rmse_m;
            bool replaced = false;
            // Two clouds share one link whichever of them was the reference, so a new alignment
            // replaces the old link in either order.
            for (CloudLink& l : list.cloudLinks)
                if ((l.cloudA == link.cloudA && l.cloudB == link.cloudB) || (l.cloudA == link.cloudB && l.cloudB == link.cloudA)) {
                    l = link;
                    replaced = true;
                }
            if (!replaced) list.cloudLinks.push_back(link);
            list.multiSelectedClouds.clear();
            // Computed once the new link is in the list, so the selection takes in the whole
            // bundle the alignment has just formed, less any member that is not open.
            const CloudBundles bundles = list.computeBundles();
            if (auto it = bundles.bundleOf.find(alignReference); it != bundles.bundleOf.end())
                for (std::uint64_t id : bundles.lists[std::size_t(it->second)])
                    if (list.loadedSlotForId(id) >= 0) list.multiSelectedClouds.insert(id);
            list.farCloudWarning.clear();
        }
        alignResults.push_back(std::move(res));
        alignMoving = 0;
        if (alignQueue.empty()) alignResultsReady = true;
    }
    alignJob.reap();
    if (alignMoving == 0 && !alignQueue.empty()) {
        const AlignRequest r = alignQueue.front();
        // Taken off the queue before anything can fail, so a refused request is not tried again on
        // the next call.
        alignQueue.erase(alignQueue.begin());
        const int m = list.loadedSlotForId(r.moving), ref = list.loadedSlotForId(r.reference);
        // A refusal leaves alignMoving at 0, so the next call goes on with the following request.
        auto refuse = [&](const char* why) {
            AlignResult res;
            res.movingId = r.moving;
            res.referenceId = r.reference;
            res.result.error = why;
            alignResults.push_back(std::move(res));
        };
        if (m < 0 || ref < 0) {
            refuse("cloud no longer open");
        } else if (list.clouds[std::size_t(m)].locked) {
            refuse("locked -- unlock it first");
        } else {
            AlignEstimates estimates;
            const RegParams p = alignmentParams(r, ref, m, estimates);
            const std::shared_ptr<LoadedOctree> a = list.clouds[std::size_t(ref)].octree, b = list.clouds[std::size_t(m)].octree;
            std::vector<std::shared_ptr<LoadedOctree>> held = list.collectHiddenPointClouds(a, b);
            // A station estimate takes a few tenths of a second a cloud of 200,000: the job makes it first.
            auto finish = [estimates = std::move(estimates), read = readScannerFromPattern](RegParams& q) {
                estimateViewpoints(estimates, read, q);
            };
            // Exceptions from the start are caught here so that rehideFilteredPoints below runs in
            // every case and the queue goes on. With alignStartFails set, the job is not touched
            // and the request is refused.
            bool started = false;
            try {
                started = !alignStartFails && alignJob.start(*a, *b, p, std::move(finish));
            } catch (const std::exception&) {
                started = false;
            }
            list.rehideFilteredPoints(held);
            if (started) {
                // Taken in the same call as the start, so these are the poses the landing must
                // compare with.
                StartPoses& start = jobRecords(*this).alignmentStart;
                start.clear();
                start.take(list, r.moving);
                start.take(list, r.reference);
                alignMoving = r.moving;
                alignReference = r.reference;
                alignCoarse = r.coarse != 0;
            } else {
                refuse("could not start");
            }
        }
    }
    // Covers a queue whose last requests were refused, since no landing then asks for the window.
    // Without the check on alignWindowOpen, the request would be raised again on each call while
    // the results are on show.
    if (alignQueue.empty() && alignMoving == 0 && !alignResults.empty() && !alignWindowOpen) alignResultsReady = true;
}

// Counts the listed results, the running job and the waiting requests. With 2 results and 3
// waiting, the running one is 3 of 6, and at half its own progress the bar stands at 2.5 / 6,
// about 0.42.
void RegistrationPart::listAlignmentProgress(std::vector<JobProgressEntry>& entries) const
{
    if (alignMoving == 0) return;
    const std::size_t k = alignResults.size() + 1, n = alignResults.size() + alignQueue.size() + 1;
    char detail[256];
    std::snprintf(detail, sizeof detail, "%s onto %s  (%zu of %zu)", cloudName(alignMoving).c_str(),
                  cloudName(alignReference).c_str(), k, n);
    entries.push_back({alignCoarse ? "Coarse align" : "Fine align",
                       (float(alignResults.size()) + std::clamp(alignJob.progressFraction(), 0.0f, 1.0f)) / float(n), detail});
}

// Dropping the saved poses makes the alignments final for Revert; the clouds, their links and the
// undo steps are left as they are.
void RegistrationPart::keepAlignments()
{
    alignResults.clear();
    alignPosesBefore.clear();
}

// Puts each aligned cloud and the members it carried back to their saved poses and removes the
// link between the pair. Each restored cloud gets an undo entry of its own.
void RegistrationPart::revertAlignments()
{
    CloudList& list = app.cloudList;
    auto restore = [&](std::uint64_t id) {
        const int k = list.loadedSlotForId(id);
        const auto saved = alignPosesBefore.find(id);
        if (k < 0 || saved == alignPosesBefore.end()) return false;
        CloudSlot& slot = list.clouds[std::size_t(k)];
        // Copied before setPoseMatrix changes the slot, because the undo entry needs the pose the
        // revert starts from.
        const PoseMatrix before = slot.pose;
        if (!slot.setPoseMatrix(saved->second)) return false;
        list.applyCloudTransform(k, false);
        list.pushCloudPoseUndo(k, before, "alignment revert");
        return true;
    };
    const bool following = list.followBundle;
    // Following is off during the loop because each carried cloud has a saved pose of its own to
    // return to; the user's setting comes back afterwards.
    list.followBundle = false;
    for (const AlignResult& r : alignResults) {
        // Results that were never applied are passed over, so a failed or refused request moves
        // nothing and removes no link.
        if (!r.applied || !restore(r.movingId)) continue;
        for (std::uint64_t id : r.carried) restore(id);
        std::erase_if(list.cloudLinks, [&](const CloudLink& l) {
            return (l.cloudA == r.movingId && l.cloudB == r.referenceId) || (l.cloudA == r.referenceId && l.cloudB == r.movingId);
        });
    }
    list.followBundle = following;
    alignResults.clear();
    alignPosesBefore.clear();
    app.shared.setStatus("Alignment reverted.");
}

void RegistrationPart::drawAlignmentResult()
{
    // The request flag stays up until the popup has been opened, so results that arrive while it
    // is showing are not lost.
    if (alignResultsReady && !ImGui::IsPopupOpen("Alignment##alignres")) {
        ImGui::OpenPopup("Alignment##alignres");
        alignResultsReady = false;
    }
    // alignmentQueuePump reads this to know whether the results are already on show.
    alignWindowOpen = ImGui::IsPopupOpen("Alignment##alignres");
    if (!ImGui::BeginPopupModal("Alignment##alignres", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (alignResults.empty()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const std::string reference = cloudName(alignResults.front().referenceId);
    ImGui::Text("Aligned to '%s'", reference.c_str());
    int applied = 0;
    for (const AlignResult& r : alignResults) applied += r.applied;
    if (ImGui::BeginTable("##alignres", 8, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Cloud", ImGuiTableColumnFlags_WidthStretch);
        for (const char* c : {"Result", "RMSE", "Overlap", "Margin", "Free space", "Moved", "Time"}) ImGui::TableSetupColumn(c);
        ImGui::TableHeadersRow();
        int row = 0;
        for (const AlignResult& r : alignResults) {
            ImGui::PushID(row++);
            const PairResult& p = r.result;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            reportedText(cloudName(r.movingId));
            ImGui::TableNextColumn();
            // The error is tested ahead of ok because a result can carry both: a good pose that
            // was turned down since a cloud moved meanwhile.
            if (!p.error.empty())
                reportedText(p.error, &kBad);
            else if (!p.ok)
                reportedText("no pose", &kBad);
            else if (p.confident)
                reportedText("ok", &kGood);
            else
                reportedText("LOW CONFIDENCE", &kLow);
            char cell[96];
            const LengthText lengths = app.shared.lengthText();
            // Rows that moved nothing leave the measured columns blank.
            if (r.applied) {
                ImGui::TableNextColumn();
                std::snprintf(cell, sizeof cell, lengths("%.4f m").c_str(), p.rmse_m);
                ImGui::TextUnformatted(cell);
                ImGui::TableNextColumn();
                std::snprintf(cell, sizeof cell, "%.0f%%", p.fitness * 100);
                ImGui::TextUnformatted(cell);
                ImGui::TableNextColumn();
                std::snprintf(cell, sizeof cell, "%.2f", p.margin);
                ImGui::TextUnformatted(cell);
                ImGui::TableNextColumn();
                // A negative share means there is no measurement, and the cell stays empty. Shares
                // of 0.012 and 0.034 read as 1.2 / 3.4%.
                if (p.violationInReference >= 0 && p.violationInMoving >= 0) {
                    const bool wrong = pairFailsFreeSpaceGate(r.referenceId, r.movingId, p.violationInReference, p.violationInMoving);
                    std::snprintf(cell, sizeof cell, wrong ? "%.1f / %.1f%% WRONG?" : "%.1f / %.1f%%",
                                  p.violationInReference * 100, p.violationInMoving * 100);
                    if (wrong)
                        ImGui::TextColored(kBad, "%s", cell);
                    else
                        ImGui::TextUnformatted(cell);
                    if (ImGui::IsItemHovered())
                        ui::showTooltip("The share of each scan's points where the other scanner saw empty space. Above the "
                                        "gate the pose puts walls where there are none -- a room turned, the room next door: "
                                        "Revert.");
                }
                ImGui::TableNextColumn();
                std::snprintf(cell, sizeof cell, lengths("%.3f m / %.2f deg").c_str(), r.moved, p.rot_deg);
                ImGui::TextUnformatted(cell);
                ImGui::TableNextColumn();
                std::snprintf(cell, sizeof cell, "%.1f s", p.seconds);
                ImGui::TextUnformatted(cell);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    const ImVec4 dim = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    // This text ends in a semicolon, and the fixed line after it finishes the sentence.
    reportedText(alignmentSummary(applied, reference), &dim);
    ImGui::TextDisabled("the connection is saved with the project. Keep them there, or put them back.");
    std::size_t carried = 0;
    int locked = 0;
    for (const AlignResult& r : alignResults) {
        carried += r.carried.size();
        locked += r.lockedLeft;
    }
    const std::string members = alignmentMembersText(carried, locked);
    if (!members.empty()) reportedText(members, &dim);
    ImGui::Spacing();
    // Enter does the same as Keep; the false argument turns key repeat off, so a key held down
    // counts once.
    if (ui::accentButton("Keep##alignkeep", kPanelTeal, ImVec2(160, 0)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        keepAlignments();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Revert##alignrevert", ImVec2(160, 0))) {
        revertAlignments();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The window prints its own second half below this one, so a change of wording here has to fit
// that line too.
std::string alignmentSummary(int applied, const std::string& reference)
{
    char text[400];
    std::snprintf(text, sizeof text, "%d transform%s applied. The aligned clouds are now a bundle with '%s' (Layers panel);",
                  applied, plural(std::size_t(applied)), reference.c_str());
    return text;
}

// With 3 carried and 1 locked it gives "3 bundle members carried along by the same step; 1 locked
// member left where it was." With neither it is empty, and the window then draws no line.
std::string alignmentMembersText(std::size_t carried, int locked)
{
    if (carried == 0 && locked == 0) return "";
    char text[200];
    std::snprintf(text, sizeof text, "%zu bundle member%s carried along by the same step%s", carried, plural(carried),
                  locked ? "; " : ".");
    // Copied out first, because the same buffer is written again for the locked members.
    std::string out = text;
    if (locked) {
        std::snprintf(text, sizeof text, "%d locked member%s left where %s.", locked, plural(std::size_t(locked)),
                      plural(locked, "it was", "they were"));
        out += text;
    }
    return out;
}

}  // namespace zelt
