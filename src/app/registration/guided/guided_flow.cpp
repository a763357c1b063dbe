// The guided registration's flow: starting a run, the queue of bundles by the clock, the pairing (or growing)
// round, the loose round, the NoPair review, and what Accept, Refuse, Undo last accept and End do.
#include "app/registration/guided/guided.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_bake.h"

namespace zelt {

namespace {

bool holds(const GuidedBundle& b, std::uint64_t id)
{
    return std::find(b.members.begin(), b.members.end(), id) != b.members.end();
}

double timeDistance(double a, double b) { return std::isinf(a) || std::isinf(b) ? 1e299 : std::fabs(a - b); }

std::vector<std::uint64_t> joined(const GuidedBundle& x, const GuidedBundle& y)
{
    std::vector<std::uint64_t> ids = x.members;
    ids.insert(ids.end(), y.members.begin(), y.members.end());
    return ids;
}

}  // namespace

std::vector<GuidedBundle> GuidedRegistrationPart::buildGuidedQueue() const
{
    const CloudList& list = app.cloudList;
    const auto takesPart = [&](std::uint64_t id) {
        return state.runClouds.count(id) && !state.noPair.count(id) && list.loadedSlotForId(id) >= 0;
    };
    std::vector<GuidedBundle> out;
    std::set<std::uint64_t> seen;
    for (const std::vector<std::uint64_t>& group : list.computeBundles().lists) {
        std::vector<std::uint64_t> ids;
        for (const std::uint64_t id : group)
            if (takesPart(id)) ids.push_back(id);
        if (ids.empty()) continue;
        seen.insert(ids.begin(), ids.end());
        out.push_back(makeBundle(ids));
    }
    for (const CloudSlot& slot : list.clouds)
        if (slot.octree && takesPart(slot.id) && !seen.count(slot.id)) {
            seen.insert(slot.id);
            out.push_back(makeBundle({slot.id}));
        }
    std::stable_sort(out.begin(), out.end(), [](const GuidedBundle& a, const GuidedBundle& b) { return a.time < b.time; });
    return out;
}

std::string GuidedRegistrationPart::startRefusal() const
{
    if (state.active) return "A guided registration is running -- end it first (Registration > Register > Guided).";
    const RegistrationPart& reg = app.registrationPart;
    if (jobs().guidedJob.running.load() || reg.batchBusy || reg.globalState != 0 || reg.cloudsBusy() ||
        reg.alignMoving != 0 || !reg.alignQueue.empty())
        return "Another registration job or a cloud load runs -- wait for it to end.";
    return {};
}

void GuidedRegistrationPart::startBundleReview(const GuidedBundle& x, const GuidedBundle& y, std::uint64_t cx,
                                               std::uint64_t cy)
{
    if (state.residualPaint) guidedPaintResidual(false);
    dropProvisionalPair();
    state.bundleA = x;
    state.bundleB = y;
    state.pairCloudA = cx;
    state.pairCloudB = cy;
    state.poseShown = false;
    state.poses.clear();
    state.poseIndex = 0;
    showReviewBundles(true);
}

void GuidedRegistrationPart::alignPairOnShow()
{
    state.testReference = state.bundleA;
    state.testMoving = state.bundleB;
    GuidedAlignment& j = jobs();
    j.statusText.clear();
    j.align(state.bundleA, state.bundleB, state.pairCloudA, state.pairCloudB, kOriginPair);
    // A look-ahead result taken over at once has set the step message itself.
    if (!j.statusText.empty()) state.message = j.statusText;
}

void GuidedRegistrationPart::startGuided(std::uint64_t reference, std::uint64_t moving)
{
    if (jobs().guidedJob.running.load()) return;
    // A run that is still on gives every cloud its own look back before the new one starts.
    if (state.active) endGuided(false);
    const bool grow = state.growOneBundle, sure = state.autoAcceptSure;
    state = GuidedState{};
    state.growOneBundle = grow;
    state.autoAcceptSure = sure;
    const CloudList& list = app.cloudList;
    const auto usable = [&](std::uint64_t id) {
        const int i = list.loadedSlotForId(id);
        return i >= 0 && !list.clouds[std::size_t(i)].octree->points.empty();
    };
    for (const CloudSlot& slot : list.clouds)
        if (usable(slot.id) && app.registrationPart.picked(slot.id)) state.runClouds.insert(slot.id);
    for (const std::uint64_t id : {reference, moving})
        if (id != 0 && usable(id)) state.runClouds.insert(id);
    std::vector<GuidedBundle> q = buildGuidedQueue();
    if (q.size() < 2) {
        state.message = q.empty() ? "Guided registration: open (and pick) at least two clouds."
                                  : "Guided registration: every picked cloud is already in one bundle.";
        app.shared.setStatus(state.message);
        return;
    }
    state.active = true;
    state.round = 1;
    state.roundKind = kRoundPairing;
    savedHorizontalFilters.clear();
    hideHorizontalPoints();
    state.queue = std::move(q);
    snapshotLinks();
    if (reference != 0 && moving != 0) {
        int i = -1, j = -1;
        for (std::size_t k = 0; k < state.queue.size(); ++k) {
            if (holds(state.queue[k], reference)) i = int(k);
            if (holds(state.queue[k], moving)) j = int(k);
        }
        if (i >= 0 && j >= 0 && i != j) {
            const GuidedBundle x = state.queue[std::size_t(i)], y = state.queue[std::size_t(j)];
            state.queue.erase(state.queue.begin() + std::max(i, j));
            state.queue.erase(state.queue.begin() + std::min(i, j));
            startBundleReview(x, y, reference, moving);
            alignPairOnShow();
            return;
        }
        app.shared.setStatus("Guided registration: the two are in one bundle already -- started by the clock instead.");
    }
    guidedNextPair();
}

void GuidedRegistrationPart::guidedNextPair()
{
    std::vector<GuidedBundle>& q = state.queue;
    // Bundles the user linked meanwhile move on as one.
    while (q.size() >= 2 && !q[0].members.empty() && !q[1].members.empty() &&
           inSameBundle(q[0].members.front(), q[1].members.front())) {
        GuidedBundle merged = makeBundle(joined(q[0], q[1]));
        q.erase(q.begin(), q.begin() + 2);
        q.insert(q.begin(), std::move(merged));
    }
    if (state.growOneBundle && !state.done.empty() && !q.empty()) {
        const GuidedBundle x = state.done.back(), y = q.front();
        q.erase(q.begin());
        const auto [cx, cy] = closestBundlePair(x, y);
        startBundleReview(x, y, cx, cy);
        alignPairOnShow();
        return;
    }
    if (q.size() < 2) {
        if (q.size() == 1) {
            state.loose.push_back(q.front());
            q.clear();
        }
        guidedStartLooseRound();
        return;
    }
    const GuidedBundle x = q[0], y = q[1];
    q.erase(q.begin(), q.begin() + 2);
    const auto [cx, cy] = closestBundlePair(x, y);
    startBundleReview(x, y, cx, cy);
    alignPairOnShow();
}

void GuidedRegistrationPart::guidedStartLooseRound()
{
    state.roundKind = kRoundLoose;
    guidedNextLoose();
}

void GuidedRegistrationPart::guidedNextLoose()
{
    GuidedState& g = state;
    if (g.loose.empty()) {
        guidedNextRound();
        return;
    }
    g.looseCurrent = g.loose.front();
    g.loose.erase(g.loose.begin());
    g.candidates = g.done;
    g.candidates.insert(g.candidates.end(), g.loose.begin(), g.loose.end());
    const double t = g.looseCurrent.time;
    std::stable_sort(g.candidates.begin(), g.candidates.end(), [t](const GuidedBundle& a, const GuidedBundle& b) {
        return timeDistance(a.time, t) < timeDistance(b.time, t);
    });
    g.nextCandidate = 0;
    guidedTestNextCandidate();
}

void GuidedRegistrationPart::guidedTestNextCandidate()
{
    GuidedState& g = state;
    while (g.nextCandidate < g.candidates.size()) {
        const GuidedBundle c = g.candidates[g.nextCandidate++];
        if (!c.members.empty() && !g.looseCurrent.members.empty() &&
            inSameBundle(c.members.front(), g.looseCurrent.members.front()))
            continue;
        const auto [cc, cl] = closestBundlePair(c, g.looseCurrent);
        g.testReference = c;
        g.testMoving = g.looseCurrent;
        const GuidedBundle current = g.looseCurrent;
        startBundleReview(c, current, cc, cl);
        g.message = "Testing " + bundleLabel(current) + " against " + bundleLabel(c) + "...";
        if (!jobs().start(jobs().guidedJob, c, current, cc, cl, kOriginLoose, kGuidedSearch))
            g.message = "The test could not start.";
        return;
    }
    g.noPair.insert(g.looseCurrent.members.begin(), g.looseCurrent.members.end());
    g.message = bundleLabel(g.looseCurrent) + " matched nothing: NoPair (reviewed at the end).";
    app.shared.setStatus(g.message);
    guidedNextLoose();
}

void GuidedRegistrationPart::guidedNextRound()
{
    GuidedState& g = state;
    std::vector<GuidedBundle> q = buildGuidedQueue();
    if (q.size() >= 2) {
        ++g.round;
        g.roundKind = kRoundPairing;
        g.queue = std::move(q);
        g.done.clear();
        g.loose.clear();
        guidedNextPair();
        return;
    }
    if (q.empty() || g.noPair.empty() || g.roundKind == kRoundNoPair) {
        endGuided(true);
        return;
    }
    g.roundKind = kRoundNoPair;
    g.noPairReview.assign(g.noPair.begin(), g.noPair.end());
    std::stable_sort(g.noPairReview.begin(), g.noPairReview.end(),
                     [this](std::uint64_t a, std::uint64_t b) { return cloudScanTime(a) < cloudScanTime(b); });
    g.nextNoPair = 0;
    guidedNextNoPair();
}

void GuidedRegistrationPart::guidedNextNoPair()
{
    GuidedState& g = state;
    for (;;) {
        while (g.nextNoPair < g.noPairReview.size() && !g.noPair.count(g.noPairReview[g.nextNoPair])) ++g.nextNoPair;
        if (g.nextNoPair >= g.noPairReview.size()) {
            guidedNextRound();
            return;
        }
        const std::uint64_t c = g.noPairReview[g.nextNoPair++];
        const std::vector<GuidedBundle> q = buildGuidedQueue();
        if (q.empty() || app.cloudList.loadedSlotForId(c) < 0) continue;
        const GuidedBundle* biggest = &q.front();
        for (const GuidedBundle& b : q)
            if (b.members.size() > biggest->members.size()) biggest = &b;
        const GuidedBundle big = *biggest;
        const std::array<double, 3> sc = jobs().scannerOrCentre(c);
        std::uint64_t h = big.members.front();
        double best = 1e300;
        for (const std::uint64_t m : big.members) {
            const std::array<double, 3> s = jobs().scannerOrCentre(m);
            const double d = std::hypot(s[0] - sc[0], s[1] - sc[1], s[2] - sc[2]);
            if (d < best) {
                best = d;
                h = m;
            }
        }
        const GuidedBundle alone = makeBundle({c});
        g.testReference = big;
        g.testMoving = alone;
        startBundleReview(big, alone, h, c);
        g.message = "Review: " + cloudName(c) + " against the bundle...";
        if (!jobs().start(jobs().guidedJob, big, alone, h, c, kOriginNoPair, kGuidedSearch))
            g.message = "The test could not start.";
        return;
    }
}

void GuidedRegistrationPart::appendLog(const std::string& line) { state.log.push_back(line); }

void GuidedRegistrationPart::guidedAccept(const std::optional<std::string>& given)
{
    GuidedState& g = state;
    std::optional<std::string> reason = given;
    if (!reason && g.userLinkA != 0) reason = "connected by you";
    g.undoSnapshot = std::make_shared<GuidedState>(g);
    const bool userLink = g.userLinkA != 0;
    g.lastAcceptA = userLink ? g.userLinkA : g.pairCloudA;
    g.lastAcceptB = userLink ? g.userLinkB : g.pairCloudB;
    g.userLinkA = g.userLinkB = 0;

    CloudList& list = app.cloudList;
    const int a = list.loadedSlotForId(g.pairCloudA), b = list.loadedSlotForId(g.pairCloudB);
    if (a >= 0 && b >= 0 && !inSameBundle(g.pairCloudA, g.pairCloudB)) {
        CloudLink link;
        link.cloudA = g.pairCloudA;
        link.cloudB = g.pairCloudB;
        link.relPose = relativePose(list.clouds[std::size_t(a)].pose, list.clouds[std::size_t(b)].pose);
        link.quality0 = link.quality1 = 0;
        if (!g.poses.empty()) {
            const GuidedCandidate& c = g.poses[std::size_t(std::clamp(g.poseIndex, 0, int(g.poses.size()) - 1))];
            link.quality0 = c.fit;
            link.quality1 = c.rmse;
        }
        bool replaced = false;
        for (CloudLink& l : list.cloudLinks)
            if ((l.cloudA == link.cloudA && l.cloudB == link.cloudB) || (l.cloudA == link.cloudB && l.cloudB == link.cloudA)) {
                l = link;
                replaced = true;
            }
        if (!replaced) list.cloudLinks.push_back(link);
    }
    if (g.provisionalPair || findPairIndex(app.registrationPart.pairs, g.pairCloudA, g.pairCloudB) < 0)
        guidedProvisionalPair();
    g.provisionalPair = false;  // the record stays, now for good
    snapshotLinks();
    if (g.residualPaint) guidedPaintResidual(false);

    const GuidedBundle merged = makeBundle(joined(g.bundleA, g.bundleB));
    for (const std::uint64_t id : merged.members)
        if (const int i = list.loadedSlotForId(id); i >= 0) list.clouds[std::size_t(i)].bundleLinked = true;

    char line[240];
    std::snprintf(line, sizeof line, "%s%sR%d %s -> %s: %s", reason ? "(" : "", reason ? (*reason + ") ").c_str() : "",
                  g.round, cloudName(g.pairCloudB).c_str(), cloudName(g.pairCloudA).c_str(), guidedResultText().c_str());
    g.log.push_back(line);

    if (g.roundKind == kRoundNoPair) {
        g.noPair.erase(g.pairCloudB);
        guidedNextNoPair();
    } else if (g.roundKind == kRoundLoose) {
        bool replaced = false;
        for (std::vector<GuidedBundle>* listOf : {&g.done, &g.loose}) {
            for (GuidedBundle& bundle : *listOf)
                if (holds(bundle, g.pairCloudA)) {
                    bundle = merged;
                    replaced = true;
                    break;
                }
            if (replaced) break;
        }
        guidedNextLoose();
    } else if (!g.growOneBundle) {
        g.done.push_back(merged);
        guidedNextPair();
    } else {
        if (g.done.empty())
            g.done.push_back(merged);
        else
            g.done.back() = merged;
        guidedNextPair();
    }
}

void GuidedRegistrationPart::guidedRefuse()
{
    GuidedState& g = state;
    takeBackRefusedPose();
    if (g.roundKind == kRoundNoPair) {
        guidedNextNoPair();
        return;
    }
    if (g.roundKind == kRoundLoose) {
        guidedTestNextCandidate();
        return;
    }
    if (g.growOneBundle && !g.done.empty()) {
        char line[240];
        std::snprintf(line, sizeof line, "R%d %s refused: a new bundle starts from it", g.round, bundleLabel(g.bundleB).c_str());
        g.log.push_back(line);
        g.done.push_back(g.bundleB);
        g.message = bundleLabel(g.bundleB) + " starts a new bundle; the next scan is aligned onto it.";
        app.shared.setStatus(g.message);
        guidedNextPair();
        return;
    }
    if (!g.queue.empty()) {
        dropProvisionalPair();
        const GuidedBundle next = g.queue.front();
        g.queue.erase(g.queue.begin());
        const auto [ca, cn] = closestBundlePair(g.bundleA, next);
        g.testReference = g.bundleA;
        g.testMoving = next;
        g.message = "Testing " + bundleLabel(g.bundleA) + " against " + bundleLabel(next) + "...";
        if (!jobs().start(jobs().guidedJob, g.bundleA, next, ca, cn, kOriginTestA, kGuidedSearch))
            g.message = "The test could not start.";
        return;
    }
    g.loose.push_back(g.bundleA);
    g.loose.push_back(g.bundleB);
    guidedStartLooseRound();
}

void GuidedRegistrationPart::guidedUndoAccept()
{
    GuidedState& g = state;
    if (!g.undoSnapshot) return;
    const std::uint64_t a = g.lastAcceptA, b = g.lastAcceptB;
    const auto joins = [&](std::uint64_t x, std::uint64_t y) { return (x == a && y == b) || (x == b && y == a); };
    std::vector<CloudLink>& links = app.cloudList.cloudLinks;
    links.erase(std::remove_if(links.begin(), links.end(), [&](const CloudLink& l) { return joins(l.cloudA, l.cloudB); }),
                links.end());
    std::vector<RegPair>& pairs = app.registrationPart.pairs;
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const RegPair& p) { return joins(p.A, p.B); }), pairs.end());
    if (jobs().guidedJob.running.load()) jobs().guidedJob.cancel = 1;
    if (g.residualPaint) app.registrationPart.restoreAllCloudColours();
    // The pair on show since that accept leaves no record behind: only the snapshot's pair is on show again.
    dropProvisionalPair();

    GuidedState back = *g.undoSnapshot;
    back.savedLooks = std::move(g.savedLooks);
    back.log = std::move(g.log);
    g = std::move(back);
    jobs().pendingOrigin = -1;
    g.provisionalPair = false;
    g.residualPaint = false;
    g.undoSnapshot.reset();
    g.userLinkA = g.userLinkB = 0;
    snapshotLinks();
    if (!g.log.empty()) g.log.back() += "  (undone)";
    showReviewBundles(true);
    guidedProvisionalPair();
    g.message = "The last accept is undone: the pair is back on show, its bundle link removed.";
    app.shared.setStatus(g.message);
}

void GuidedRegistrationPart::endGuided(bool finished)
{
    GuidedState& g = state;
    GuidedAlignment& j = jobs();
    for (GuidedAlignJob* job : {&j.guidedJob, &j.lookAheadJob})
        if (job->running.load()) job->cancel = 1;
    if (g.residualPaint) {
        app.registrationPart.restoreAllCloudColours();
        g.residualPaint = false;
    }
    dropProvisionalPair();
    restoreLooks();
    restoreHorizontalFilters();
    g.active = false;
    j.pendingOrigin = -1;
    char text[200];
    if (finished)
        std::snprintf(text, sizeof text, "Guided registration done: every cloud but %zu NoPair in one bundle.", g.noPair.size());
    else
        std::snprintf(text, sizeof text, "Guided registration ended after round %d (%zu NoPair).", g.round, g.noPair.size());
    g.message = text;
    app.shared.setStatus(g.message);
}

}  // namespace zelt
