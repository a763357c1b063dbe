// The guided registration takes up each finished alignment by the origin it was asked with: the candidate poses
// come over, the moving cloud is placed by the best one, and the flow asks the user, tests the next candidate,
// refines the two bundles near their seam, accepts a sure pair on its own or computes the next pair ahead.
#include "app/registration/guided/guided.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"
#include "registration/search_params.h"

namespace zelt {

namespace {

constexpr const char* kSameBundle = "already in the same bundle";

}  // namespace

bool GuidedRegistrationPart::freeSpaceFails(double ref, double moving) const
{
    const RegistrationPart& reg = app.registrationPart;
    const SearchParams& sp = defaultSearchParams();
    const FreeSpaceGate gate = freeSpaceGate(sp, reg.mostlyIndoor, reg.scanKindOf(state.pairCloudA), reg.scanKindOf(state.pairCloudB));
    return freeSpaceGateFails(sp, gate, ref, moving);
}

std::string GuidedRegistrationPart::guidedResultText() const
{
    return zelt::guidedResultText(state.poses, state.poseIndex,
                                  [this](double ref, double moving) { return freeSpaceFails(ref, moving); },
                                  app.shared.lengthText());
}

std::string GuidedRegistrationPart::resultMessage(const std::string& tail) const
{
    const GuidedAlignJob& job = jobs().guidedJob;
    const std::string r = cloudName(job.referenceCloud), v = cloudName(job.movingCloud);
    const bool found = job.found && !state.poses.empty();
    char text[300];
    if (found && job.message == kSameBundle)
        std::snprintf(text, sizeof text, "%s and %s are already in the same bundle. Accept to move on.", r.c_str(), v.c_str());
    else if (found)
        std::snprintf(text, sizeof text, "%s onto %s: %s. %s", v.c_str(), r.c_str(), guidedResultText().c_str(), tail.c_str());
    else
        std::snprintf(text, sizeof text,
                      "%s and %s: no match (%s). They stand side by side now: drag the Hot one onto its place and Refine "
                      "from current pose, or refuse.",
                      r.c_str(), v.c_str(), job.message.c_str());
    return text;
}

void GuidedRegistrationPart::testMatched()
{
    GuidedState& g = state;
    const GuidedAlignJob& job = jobs().guidedJob;
    g.bundleA = g.testReference;
    g.bundleB = g.testMoving;
    g.pairCloudA = job.referenceCloud;
    g.pairCloudB = job.movingCloud;
    g.poseShown = true;
    showReviewBundles(true);
    guidedProvisionalPair();
    g.message = resultMessage("The other waits for the loose round. Accept, refuse, the next pose, or refine.");
}

void GuidedRegistrationPart::guidedOnResult(int origin)
{
    GuidedState& g = state;
    GuidedAlignJob& job = jobs().guidedJob;
    g.poses = job.candidates;
    g.poseIndex = 0;
    g.movingPoseAtStart = job.movingPoseAtStart;
    // The pose is placed on the job's moving cloud, which a test may not have on show yet.
    if (origin == kOriginTestA || origin == kOriginTestB) {
        g.pairCloudA = job.referenceCloud;
        g.pairCloudB = job.movingCloud;
    }
    const bool found = job.found && !g.poses.empty() && guidedShowPose(0);
    const bool sameBundle = job.message == kSameBundle;
    const auto sureAccept = [&] { return g.autoAcceptSure && reviewAutoAccept(); };

    switch (origin) {
    case kOriginPair:
        g.poseShown = found;
        if (!found) setBeside();
        showReviewBundles(true);
        g.message = resultMessage("Accept, refuse, the next pose, or move a cloud and refine.");
        if (!found) {
            lookAheadNextPair();
            break;
        }
        guidedProvisionalPair();
        if ((g.bundleA.members.size() > 1 || g.bundleB.members.size() > 1) && !sameBundle) {
            g.message += " Refining the bundles near the seam...";
            if (jobs().start(job, g.bundleA, g.bundleB, g.pairCloudA, g.pairCloudB, kOriginSeam, kGuidedRefineBundles)) break;
        }
        if (sureAccept())
            guidedAccept(std::string("sure"));
        else
            lookAheadNextPair();
        break;
    case kOriginTestA:
        if (found) {
            g.loose.push_back(g.bundleB);
            testMatched();
            break;
        }
        {
            const GuidedBundle next = g.testMoving;
            const auto [cb, cn] = closestBundlePair(g.bundleB, next);
            g.testReference = g.bundleB;
            g.message = "Testing " + bundleLabel(g.bundleB) + " against " + bundleLabel(next) + "...";
            if (!jobs().start(job, g.bundleB, next, cb, cn, kOriginTestB, kGuidedSearch)) g.message = "The test could not start.";
        }
        break;
    case kOriginTestB:
        if (found) {
            g.loose.push_back(g.bundleA);
            testMatched();
            break;
        }
        g.loose.push_back(g.bundleA);
        g.loose.push_back(g.bundleB);
        g.queue.insert(g.queue.begin(), g.testMoving);
        g.message = "Neither matched " + bundleLabel(g.testMoving) + "; both wait for the loose round.";
        guidedNextPair();
        break;
    case kOriginLoose:
        if (!found) {
            guidedTestNextCandidate();
            break;
        }
        g.poseShown = true;
        showReviewBundles(true);
        guidedProvisionalPair();
        g.message = resultMessage("Accept to join them, refuse to try the next.");
        if (sureAccept()) guidedAccept(std::string("sure"));
        break;
    case kOriginRefine: {
        g.poseShown = found;
        showReviewBundles(true);
        char text[300];
        if (found) {
            guidedProvisionalPair();
            std::snprintf(text, sizeof text, "Refined: %s. Accept, or move and refine again.", guidedResultText().c_str());
        } else {
            std::snprintf(text, sizeof text, "The refinement found no fit (%s): place them closer and try again.", job.message.c_str());
        }
        g.message = text;
        break;
    }
    case kOriginSeam:
        if (found) {
            g.message = resultMessage("Accept, refuse, or move a cloud and refine.");
            guidedProvisionalPair();
        } else {
            g.message = "The merged refinement found no fit (" + job.message +
                        "); the pair's own alignment stands. Accept, refuse, or refine.";
            if (g.provisionalPair) g.poseShown = true;
        }
        showReviewBundles(true);
        if (g.poseShown && sureAccept())
            guidedAccept(std::string("sure"));
        else
            lookAheadNextPair();
        break;
    case kOriginNoPair:
        g.poseShown = found;
        if (!found) setBeside();
        showReviewBundles(true);
        if (found) {
            guidedProvisionalPair();
            g.message = resultMessage("Accept to join it, refuse to leave it NoPair.");
        } else {
            char text[300];
            std::snprintf(text, sizeof text,
                          "%s matches nothing on its own (%s): it stands beside the bundle now -- drag it near its place, "
                          "Refine from current pose, then Accept; or refuse.",
                          cloudName(job.movingCloud).c_str(), job.message.c_str());
            g.message = text;
        }
        break;
    default:
        break;
    }
    app.shared.setStatus(g.message);
}

bool GuidedRegistrationPart::reviewAutoAccept() const
{
    const GuidedState& g = state;
    if (g.poses.empty() || !g.poseShown || g.poseIndex != 0) return false;
    const GuidedCandidate& p = g.poses.front();
    if (!(p.fit >= 0.25 && p.rmse <= 0.02)) return false;
    if (freeSpaceFails(p.freeSpaceRef, p.freeSpaceMoving)) return false;
    if (!(p.colour >= 0.5 || p.colour <= -1.5)) return false;
    return g.poses.size() < 2 || !(p.rmse * 1.15 > g.poses[1].rmse);
}

void GuidedRegistrationPart::lookAheadNextPair()
{
    GuidedState& g = state;
    GuidedAlignment& j = jobs();
    if (j.lookAheadJob.running.load() || g.roundKind != kRoundPairing) return;
    if (j.lookAheadJob.worker.joinable()) j.lookAheadJob.worker.join();
    if (g.queue.empty()) return;
    GuidedBundle x, y;
    if (g.growOneBundle && !g.done.empty()) {
        x = makeBundle({g.pairCloudB});
        y = g.queue.front();
    } else if (g.queue.size() >= 2) {
        x = g.queue[0];
        y = g.queue[1];
    } else {
        return;
    }
    const auto [cx, cy] = closestBundlePair(x, y);
    j.start(j.lookAheadJob, x, y, cx, cy, kLookAheadOrigin, kGuidedSearch);
}

}  // namespace zelt
