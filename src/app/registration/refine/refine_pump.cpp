// The end of a refine job, once a frame: the report the Refine bundle window shows, the corrections applied to
// the clouds in one undo group (the fixed cloud and, for a bundle, its locked clouds staying), the bundle's links
// rewritten to the new poses, and the one sentence that says how it went. Also the job's status-overlay line.
#include "app/registration/part.h"
#include "core/plural.h"
#include "registration/refine_v2_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/registration/job_records.h"
#include "app/registration/refine/refine_landing.h"
#include "app/common/job_progress.h"
#include "cloud/cloud_bake.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

// The angle comes from the trace of the rotation part: trace = 1 + 2 cos(angle). A quarter turn
// about z has the diagonal 0, 0, 1, so c = 0 and the result is 90. The answer lies in 0 to 180 and
// carries neither axis nor sign.
double turnDegrees(const PoseMatrix& m)
{
    // Rounding can push the cosine of a tiny turn just past 1, where acos returns NaN; the clamp
    // makes that 0 degrees.
    const double c = std::clamp((m[0] + m[5] + m[10] - 1) / 2, -1.0, 1.0);
    return std::acos(c) * 180 / std::numbers::pi;
}

// Elements 12 to 14 hold the translation. For a correction applied on the left this is how far the
// frame's origin goes, so a cloud far from the origin that is also turned can itself travel a
// different distance.
double shiftMetres(const PoseMatrix& m) { return std::hypot(m[12], m[13], m[14]); }

// The fit after the refine is plainly worse than before it: more than 5 % and half a millimetre up.
bool fitGotWorse(const RefineOutcome& r)
{
    // Both limits must be passed. 4.0 to 4.4 mm is 10 % up but only 0.4 mm, and 20.0 to 20.8 mm is
    // 0.8 mm but only 4 %: neither counts. 4.0 to 4.6 mm does. A before value of 0 gives nothing
    // to compare with and never counts as worse.
    return r.rmsBefore > 0 && r.rmsAfter > 1.05 * r.rmsBefore && r.rmsAfter - r.rmsBefore > 0.0005;
}

}  // namespace

// The first match wins, so the order matters: finalV3 counts only together with engineV3. Callers
// take the label before they clear finalV3, since the same job is called "Refine bundle V3"
// afterwards.
const char* refineLabel(const RefineJob& job)
{
    return job.finalV3 && job.engineV3 ? "Register and solve, final Refine V3"
           : job.engineV3             ? "Refine bundle V3"
           : job.engineV2             ? "Refine bundle V2"
           : job.bundleMode           ? "Refine bundle"
                                      : "Multiway refinement";
}

// The clause brings its own leading semicolon and is empty for zero, so it can be dropped into the
// middle of a sentence as it is.
std::string poorConnectionClause(std::size_t poor)
{
    if (poor == 0) return "";
    char text[120];
    std::snprintf(text, sizeof text, "; %zu connection%s with next to no shared surface (see below)", poor, plural(poor));
    return text;
}

// A finished job leaves here by one of four ways: it failed, a cloud moved meanwhile, the fit got
// worse, or the corrections land. The report rows are filled before that choice, so the window has
// figures for the refused outcomes too.
void RegistrationPart::pumpRefineBundle()
{
    if (!refine.ready.load()) return;
    // The join comes before any read of the result, and joinable() guards it because joining a
    // thread that is not running throws. Clearing `ready` afterwards makes each result be handled
    // once.
    if (refine.worker.joinable()) refine.worker.join();
    refine.ready = false;
    const bool bundleMode = refine.bundleMode, multiway = refine.multiway, v2 = refine.engineV2, v3 = refine.engineV3;
    const bool finalV3 = refine.finalV3;
    const char* label = refineLabel(refine);
    CloudList& list = app.cloudList;
    const RefineOutcome& r = refine.result;
    const std::vector<std::uint64_t>& ids = refine.cloudIds;
    // The lock is read as it is now, not as it was when the job started. A cloud that is no longer
    // loaded has no slot and counts as unlocked.
    auto lockedNow = [&](std::uint64_t id) {
        const int s = list.loadedSlotForId(id);
        return s >= 0 && list.clouds[std::size_t(s)].locked;
    };
    auto stays = [&](std::uint64_t id) { return id == refine.fixedCloudId || (bundleMode && lockedNow(id)); };

    // A run that is neither bundle nor multiway leaves the report of an earlier run untouched, so
    // later code must test this flag before it trusts refineReport.
    const bool reported = bundleMode || multiway;
    if (reported) {
        refineReport = RefineReport{};
        refineReport.valid = true;
        refineReport.isV2 = v2;
        refineReport.isV3 = v3;
        refineReport.applied = refine.success;
        // The engines' per-cloud arrays are matched to cloudIds by position. Where a result is
        // shorter than the id list, as it may be after a failure, the row keeps its name and fixed
        // flag and its figures stay zero.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            RefineReportRow row;
            row.name = cloudName(ids[i]);
            row.fixed = stays(ids[i]);
            if (v2 && i < refine.v2Result.clouds.size()) {
                const pr::CloudOut& c = refine.v2Result.clouds[i];
                row.planes = c.planes;
                row.matches = c.matches;
                row.count = c.samples;
                row.rmsBefore = c.rmsBefore;
                row.rmsAfter = c.rmsAfter;
                row.moved = c.moved;
                row.turned = c.turned;
                row.note = c.freeDirections;
                row.complexSurfaces = c.complexSurfaces;
                row.complexSamples = c.complexSamples;
            } else if (v3 && i < refine.v3Result.scans.size()) {
                const sr::ScanOut& c = refine.v3Result.scans[i];
                row.kept = c.keptPoints;
                row.total = c.totalPoints;
                row.cleanNormals = c.cleanNormals;
                row.count = c.residuals;
                row.imageWidth = std::int32_t(c.imageCols);
                row.imageHeight = std::int32_t(c.imageRows);
                row.imageStep = c.imageStepDeg;
                row.scanGrid = c.scanGrid;
                row.rmsBefore = c.rmsBefore;
                row.rmsAfter = c.rmsAfter;
                row.moved = c.moved;
                row.turned = c.turned;
                row.note = c.note;
                row.referenceResiduals = c.referenceResiduals;
                row.referenceRmsBefore = c.referenceRmsBefore;
                row.referenceRmsAfter = c.referenceRmsAfter;
            } else if (!v2 && !v3) {
                // V1 gives one RMS per cloud, the one after the refine; rmsBefore of these rows
                // stays 0.
                row.rmsAfter = i < r.perCloudRms.size() ? r.perCloudRms[i] : 0;
                row.count = i < r.perCloudCount.size() ? r.perCloudCount[i] : 0;
                // V1 reports no movement of its own, so it is derived from the correction. A cloud
                // that stays shows 0 even if the job computed a delta for it, because that delta
                // is not applied.
                if (!row.fixed && i < refine.deltas.size()) {
                    row.turned = turnDegrees(refine.deltas[i]);
                    row.moved = shiftMetres(refine.deltas[i]);
                }
            }
            refineReport.rows.push_back(std::move(row));
        }
        if (v3) {
            const sr::Result& res = refine.v3Result;
            refineReport.referencePoints = res.referencePoints;
            // A reference counts as used when points of it were read or when any scan has
            // residuals against it; either sign alone is enough.
            bool withReference = res.referencePoints > 0;
            for (const sr::ScanOut& s : res.scans) withReference = withReference || s.referenceResiduals > 0;
            if (withReference) {
                refineReport.hasReference = true;
                refineReport.referenceName = refineReferenceName;
                refineReport.referenceResiduals = 0;
                for (const sr::ScanOut& s : res.scans) refineReport.referenceResiduals += s.referenceResiduals;
                refineReport.referenceRmsBefore = res.referenceRmsBefore;
                refineReport.referenceRmsAfter = res.referenceRmsAfter;
            }
            // Connections name their scans by position in the job's id list, not by cloud id. A
            // position outside the list shows as "?".
            auto nameAt = [&](std::int32_t k) {
                return k >= 0 && std::size_t(k) < ids.size() ? cloudName(ids[std::size_t(k)]) : std::string("?");
            };
            for (const sr::Connection& c : res.connections)
                refineReport.connections.push_back({nameAt(c.first), nameAt(c.second), c.pairsBefore, c.pairsAfter});
        }
    }

    // Nothing has touched the poses yet, so a failure only needs its message. finalV3 is cleared
    // on this and every later way out, so that it marks one run only.
    if (!refine.success) {
        refine.finalV3 = false;
        const std::string text = std::string(label) + ": " + r.error + ".";
        if (reported) refineReport.message = text;
        setRefineMessage(text);
        return;
    }
    // This comes before the question about a worse fit: there is no point in offering Apply anyway
    // for corrections that no longer match the poses.
    if (refuseMovedRefine(*this)) return;
    if (fitGotWorse(r)) {
        // A refine that leaves the clouds fitting each other worse than it found them is not applied unasked: the
        // window offers Apply anyway; the final refine of a solve keeps the solved poses and says so.
        char figures[120];
        const LengthText lengths = app.shared.lengthText();
        if (!v2 && !v3)
            std::snprintf(figures, sizeof figures, "%s",
                          lengths.format("global RMSE %.4f -> %.4f m", r.rmsBefore, r.rmsAfter).c_str());
        else
            std::snprintf(figures, sizeof figures, "RMS %.1f -> %.1f %s", lengths.millimetres(r.rmsBefore),
                          lengths.millimetres(r.rmsAfter), lengths.millimetreSymbol());
        const std::string text = std::string(label) + ": the fit got worse (" + figures + "), so the poses were kept." +
                                 (reported ? " Apply anyway puts the refined poses on." : "");
        if (reported) {
            refineReport.applied = false;
            refineReport.message = text;
            // The deltas and results stay in the job while the answer is awaited;
            // applyWaitingRefine lands them from there.
            jobRecords(*this).refineAnswerWaits = true;
        }
        if (finalV3) solveNote += "  " + text;
        refine.finalV3 = false;
        setRefineMessage(text);
        return;
    }
    landRefineCorrections(*this);
}

// Besides answering, this writes the refusal to the report, the solve note and the message, so a
// caller that gets true has only to stop. It runs when the job ends and again when the user
// answers Apply anyway.
bool refuseMovedRefine(RegistrationPart& part)
{
    // The corrections are changes from the poses the job read: a cloud moved meanwhile would be carried off.
    const std::vector<std::string> moved = jobRecords(part).refineStart.movedSince(part.app.cloudList);
    if (moved.empty()) return false;
    const std::string text = std::string(refineLabel(part.refine)) + ": " + movedCloudsText(moved) +
                             " moved while it ran, so nothing was applied -- refine again.";
    if (part.refine.bundleMode || part.refine.multiway) {
        part.refineReport.applied = false;
        part.refineReport.message = text;
    }
    if (part.refine.finalV3) part.solveNote += "  " + text;
    part.refine.finalV3 = false;
    jobRecords(part).refineAnswerWaits = false;
    part.setRefineMessage(text);
    return true;
}

// Callers run refuseMovedRefine first, since the deltas are multiplied onto whatever pose a cloud
// has now. Reached through Apply anyway, finalV3 is already false, so the solve note gets nothing
// and links are rewritten only in bundle mode.
void landRefineCorrections(RegistrationPart& part)
{
    const RefineJob& job = part.refine;
    const bool bundleMode = job.bundleMode, multiway = job.multiway, v2 = job.engineV2, v3 = job.engineV3;
    // Copied before the member is cleared below; the link rewrite and the solve note still need
    // it.
    const bool finalV3 = part.refine.finalV3;
    const char* label = refineLabel(part.refine);
    part.refine.finalV3 = false;
    jobRecords(part).refineAnswerWaits = false;
    const bool reported = bundleMode || multiway;
    if (reported) part.refineReport.applied = true;
    CloudList& list = part.app.cloudList;
    const RefineOutcome& r = part.refine.result;
    const std::vector<std::uint64_t>& ids = part.refine.cloudIds;
    auto lockedNow = [&](std::uint64_t id) {
        const int s = list.loadedSlotForId(id);
        return s >= 0 && list.clouds[std::size_t(s)].locked;
    };
    auto stays = [&](std::uint64_t id) { return id == part.refine.fixedCloudId || (bundleMode && lockedNow(id)); };
    std::size_t poor = 0;
    // Each comparison adds 0 or 1: a connection with 19 pairs counts, one with 20 does not.
    if (v3)
        for (const sr::Connection& c : part.refine.v3Result.connections) poor += c.pairsAfter < kFewSurfacePairs;

    // The corrections, as one change: one undo takes every cloud of the refine back.
    part.restoreAllCloudColours();
    part.preSolvePoses.clear();
    part.app.document.picture.bumpTransformRevision();
    // The user's setting is put back after the loop. Any early return added between here and there
    // would leave it off and the undo group open.
    const bool following = list.followBundle;
    list.followBundle = false;  // each cloud takes its own correction; none drags its bundle along
    list.undoGroup = ++list.undoGroupCounter;
    StartPoses refinedSolved;
    int moved = 0;
    double worst = 0;
    std::string worstName = "-";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int s = list.loadedSlotForId(ids[i]);
        if (s < 0) continue;  // closed while the job ran
        CloudSlot& slot = list.clouds[std::size_t(s)];
        // The old pose is kept for every loaded cloud of the job, including those that stay, so
        // this must come before the skip below.
        part.preSolvePoses[slot.id] = slot.pose;
        const double rms = i < r.perCloudRms.size() ? r.perCloudRms[i] : 0;
        // Clouds that stay also compete for the worst fit. The comparison is strict: the first of
        // equals wins, and the name remains "-" when no RMS is above 0.
        if (rms > worst) {
            worst = rms;
            worstName = slot.name;
        }
        if (stays(slot.id) || i >= part.refine.deltas.size()) continue;
        const PoseMatrix before = slot.pose;
        // Asked before the pose changes, because afterwards the cloud no longer stands where it
        // was solved.
        const bool solved = jobRecords(part).solvedHere(list, slot.id);
        // When the pose is not taken, the cloud gets no undo entry and is not counted as moved.
        if (!slot.setPoseMatrix(multiplyPoses(part.refine.deltas[i], before))) continue;
        list.applyCloudTransform(s, false);
        list.pushCloudPoseUndo(s, before, bundleMode ? "refine bundle" : "multiway ICP");
        if (solved) refinedSolved.take(list, slot.id);  // still solved, where the refine put it
        ++moved;
    }
    list.undoGroup = 0;
    list.followBundle = following;
    if (!refinedSolved.poses.empty()) jobRecords(part).solvedPlaces.push_back(std::move(refinedSolved));
    int updated = 0;
    // Runs after the whole loop, so both ends of a link already have their final poses. Rewriting
    // inside the loop would pair a corrected cloud with one still waiting for its correction.
    if (bundleMode || finalV3)
        for (CloudLink& l : list.cloudLinks) {
            // The job may list a pair in either order; the link keeps its own order of A and B for
            // the relative pose.
            const bool listed = std::any_of(part.refine.connections.begin(), part.refine.connections.end(), [&](const auto& c) {
                return (c.first == l.cloudA && c.second == l.cloudB) || (c.first == l.cloudB && c.second == l.cloudA);
            });
            const int a = list.loadedSlotForId(l.cloudA), b = list.loadedSlotForId(l.cloudB);
            if (!listed || a < 0 || b < 0) continue;
            l.relPose = relativePose(list.clouds[std::size_t(a)].pose, list.clouds[std::size_t(b)].pose);
            ++updated;
        }
    list.farCloudWarning.clear();

    char text[1024];
    const LengthText lengths = part.app.shared.lengthText();
    const char* mm = lengths.millimetreSymbol();
    if (v3) {
        const sr::Result& res = part.refine.v3Result;
        char referenceClause[256] = "";
        // hasReference may still be set from an earlier run when this one filled no report, hence
        // the second condition.
        if (part.refineReport.hasReference && reported)
            std::snprintf(referenceClause, sizeof referenceClause, "; against %s RMS %.1f -> %.1f %s",
                          part.refineReport.referenceName.c_str(), lengths.millimetres(res.referenceRmsBefore),
                          lengths.millimetres(res.referenceRmsAfter), mm);
        std::snprintf(text, sizeof text,
                      "%s: %d scan%s refined in %d round%s; RMS %.1f -> %.1f %s over %zu residuals (%zu before)%s, %.1f s; "
                      "worst scan %s at %.1f %s; %d connections updated%s. Ctrl+Z or Revert last solve puts them back.",
                      label, moved, plural(std::size_t(moved)), r.rounds, plural(std::size_t(r.rounds)),
                      lengths.millimetres(r.rmsBefore), lengths.millimetres(r.rmsAfter), mm, std::size_t(r.countAfter),
                      std::size_t(r.countBefore), referenceClause, res.seconds, worstName.c_str(),
                      lengths.millimetres(worst), mm, updated, poorConnectionClause(poor).c_str());
    } else if (v2) {
        const pr::Result& res = part.refine.v2Result;
        std::snprintf(text, sizeof text,
                      "%s: %d cloud%s refined in %d round%s on %d matched plane pairs; RMS %.1f -> %.1f %s over %zu samples "
                      "(%zu before), %.1f s; worst cloud %s at %.1f %s; %d connections updated. Ctrl+Z or Revert last "
                      "solve puts them back.",
                      label, moved, plural(std::size_t(moved)), r.rounds, plural(std::size_t(r.rounds)), res.matches,
                      lengths.millimetres(r.rmsBefore), lengths.millimetres(r.rmsAfter), mm, std::size_t(r.countAfter),
                      std::size_t(r.countBefore), res.seconds, worstName.c_str(), lengths.millimetres(worst), mm, updated);
    } else {
        // Multiway leaves the links alone, so its sentence drops the clause instead of stating 0
        // connections.
        char links[64] = "";
        if (bundleMode) std::snprintf(links, sizeof links, "; %d connections updated", updated);
        std::snprintf(text, sizeof text,
                      part.app.shared.lengthText()(
                          "%s: %d cloud%s refined in %d round%s; global RMSE %.4f -> %.4f m over %zu correspondences (%zu "
                          "before); worst cloud %s at %.4f m%s. Revert last solve puts them back.").c_str(),
                      label, moved, plural(std::size_t(moved)), r.rounds, plural(std::size_t(r.rounds)), r.rmsBefore,
                      r.rmsAfter, std::size_t(r.countAfter), std::size_t(r.countBefore), worstName.c_str(), worst, links);
    }
    if (reported) part.refineReport.message = text;
    part.setRefineMessage(text);

    if (finalV3 && v3) {
        part.solveNote += std::string("  ") + text;
        std::vector<std::string> few;
        for (const sr::Connection& c : part.refine.v3Result.connections)
            if (c.pairsAfter < kFewSurfacePairs) {
                auto nameAt = [&](std::int32_t k) {
                    return k >= 0 && std::size_t(k) < ids.size() ? part.cloudName(ids[std::size_t(k)]) : std::string("?");
                };
                few.push_back(nameAt(c.first) + " - " + nameAt(c.second));
            }
        if (!few.empty()) {
            std::string list_;
            // At most six pairs are named, and a seventh turns into dots. With 8 pairs the note
            // says 8, names 6 and ends in ", ...".
            for (std::size_t k = 0; k < few.size() && k < 6; ++k) list_ += (k ? ", " : "") + few[k];
            if (few.size() >= 7) list_ += ", ...";
            part.solveNote += "  " + std::to_string(few.size()) + " accepted pair" + plural(few.size()) +
                         " with next to no shared surface after it (their scans do not see the same surfaces): " + list_ + ".";
        }
    }
}

void applyWaitingRefine(RegistrationPart& part)
{
    // A job running now shares the same records, so the waiting deltas must not be read while its
    // worker may write them.
    if (!jobRecords(part).refineAnswerWaits || part.refine.running.load()) return;
    jobRecords(part).refineAnswerWaits = false;
    // The clouds may have been moved while the question stood open, so the check is repeated here.
    if (!refuseMovedRefine(part)) landRefineCorrections(part);
}

// The poses were never changed while the answer was awaited, so only the message is replaced; the
// report already says not applied.
void keepPosesOfWaitingRefine(RegistrationPart& part)
{
    if (!jobRecords(part).refineAnswerWaits) return;
    jobRecords(part).refineAnswerWaits = false;
    const std::string text = std::string(refineLabel(part.refine)) + ": the poses were kept.";
    part.refineReport.message = text;
    part.setRefineMessage(text);
}

void RegistrationPart::listRefineProgress(std::vector<JobProgressEntry>& entries) const
{
    // Called while the worker runs, so this reads only atomics and the flags that describe the
    // job. A multiway run gets no line from here.
    if (!refine.running.load() || refine.multiway) return;
    JobProgressEntry e;
    e.title = refine.finalV3 ? "Final Refine V3" : refine.engineV3 ? "Refine bundle V3" : refine.engineV2 ? "Refine bundle V2" : "Refine bundle";
    e.fraction = std::clamp(refine.progress.load(), 0.0f, 1.0f);
    char detail[96] = "Refining the bundle";
    if (refine.engineV2 || refine.engineV3) {
        const int stage = refine.engineV2 ? refine.v2Progress.stage.load() : refine.v3Progress.stage.load();
        const int current = refine.engineV2 ? refine.v2Progress.current.load() : refine.v3Progress.current.load();
        const int total = refine.engineV2 ? refine.v2Progress.total.load() : refine.v3Progress.total.load();
        // In stage 1 `current` counts from 0, so 0 of 5 is shown as "1 of 5". In stage 2 it is the
        // round and is shown unchanged, without a total. Any other stage reads "starting"; V1 has
        // no stages and keeps the general text.
        if (stage == 1)
            std::snprintf(detail, sizeof detail, refine.engineV2 ? "measuring cloud %d of %d" : "range image of scan %d of %d",
                          current + 1, total);
        else if (stage == 2)
            std::snprintf(detail, sizeof detail, refine.engineV2 ? "fitting the planes, round %d" : "fitting the scans, round %d",
                          current);
        else
            std::snprintf(detail, sizeof detail, "starting");
    }
    e.detail = detail;
    entries.push_back(std::move(e));
}

}  // namespace zelt
