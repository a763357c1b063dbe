// The guided registration once a frame: the finished alignment handed to the flow, and the review of the links
// the user made or broke by hand (the lists re-derived from the bundles as the links now stand, a connection that
// touches the pair on show put on show for a last Accept).
#include "app/registration/guided/guided.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

bool holds(const std::vector<std::uint64_t>& ids, std::uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

std::vector<std::uint64_t> concat(std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr int kRoleDone = 0, kRoleLoose = 1, kRoleQueue = 2, kRoleA = 3, kRoleB = 4;
constexpr int kNewIndex = INT_MAX;  // a placement that was in no list sorts after every real index

// One bundle of the new queue as the review sees it.
struct ReviewEntry {
    std::vector<std::uint64_t> members;
    bool repA = false, repB = false;
    std::vector<std::uint64_t> aMembers, bMembers, otherMembers;
    bool hasRep = false;
    int bestRole = 0, bestIndex = 0;
    bool placed = false;
    int role = 0, oldIndex = 0;
};

}  // namespace

void GuidedRegistrationPart::guidedPump()
{
    GuidedAlignment& j = jobs();
    GuidedAlignJob& ahead = j.lookAheadJob;
    // While the run is active a finished look-ahead waits for the next pair's request.
    if (!state.active && ahead.done.load() && !ahead.running.load() && ahead.worker.joinable()) {
        ahead.done = 0;
        ahead.worker.join();
    }
    guidedReview();
    GuidedAlignJob& job = j.guidedJob;
    if (job.done.exchange(0)) {
        if (job.worker.joinable()) job.worker.join();
        if (state.active && j.pendingOrigin >= 0) {
            const int origin = j.pendingOrigin;
            j.pendingOrigin = -1;
            guidedOnResult(origin);
        }
    }
}

void GuidedRegistrationPart::guidedReview()
{
    GuidedState& g = state;
    if (!g.active) return;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> links = linkedPairs();
    if (links == g.linksSnapshot) return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> added;
    std::set_difference(links.begin(), links.end(), g.linksSnapshot.begin(), g.linksSnapshot.end(), std::back_inserter(added));
    g.linksSnapshot = links;

    // A NoPair cloud the user linked to the work takes part again.
    const CloudBundles groups = app.cloudList.computeBundles();
    std::vector<std::uint64_t> freed;
    for (const std::uint64_t id : g.noPair) {
        const auto it = groups.bundleOf.find(id);
        if (it == groups.bundleOf.end()) continue;
        for (const std::uint64_t m : groups.lists[std::size_t(it->second)])
            if (g.runClouds.count(m) && !g.noPair.count(m)) {
                freed.push_back(id);
                break;
            }
    }
    for (const std::uint64_t id : freed) g.noPair.erase(id);

    // Where every cloud stood before the change.
    std::map<std::uint64_t, CloudTag> tags;
    const auto tagList = [&](const std::vector<GuidedBundle>& list, int role) {
        for (std::size_t k = 0; k < list.size(); ++k)
            if (!list[k].members.empty()) tagListClouds(tags, list[k].members, role, int(k), list[k].members.front());
    };
    tagList(g.done, kRoleDone);
    tagList(g.loose, kRoleLoose);
    tagList(g.queue, kRoleQueue);
    const bool looseRound = g.roundKind == kRoundLoose;
    const GuidedBundle bSide = looseRound ? g.looseCurrent : g.bundleB;
    const bool pairOnShow = !g.bundleA.members.empty() && !bSide.members.empty();
    if (pairOnShow) {
        if (g.roundKind == kRoundPairing) tagListClouds(tags, g.bundleA.members, kRoleA, 0, g.pairCloudA);
        tagListClouds(tags, bSide.members, kRoleB, 0, g.pairCloudB);
    }

    const std::vector<GuidedBundle> q = buildGuidedQueue();
    std::vector<ReviewEntry> entries(q.size());
    for (std::size_t e = 0; e < q.size(); ++e) {
        ReviewEntry& r = entries[e];
        r.members = q[e].members;
        for (const std::uint64_t m : r.members) {
            const auto t = tags.find(m);
            if (t == tags.end()) {
                r.otherMembers.push_back(m);
                continue;
            }
            const CloudTag& tag = t->second;
            if (tag.role == kRoleA) {
                r.aMembers.push_back(m);
                r.repA = r.repA || tag.anchor;
            } else if (tag.role == kRoleB) {
                r.bMembers.push_back(m);
                r.repB = r.repB || tag.anchor;
            } else {
                r.otherMembers.push_back(m);
                if (tag.anchor && (!r.hasRep || std::make_pair(tag.role, tag.index) < std::make_pair(r.bestRole, r.bestIndex))) {
                    r.hasRep = true;
                    r.bestRole = tag.role;
                    r.bestIndex = tag.index;
                }
            }
        }
    }
    ReviewEntry* u = nullptr;
    ReviewEntry* v = nullptr;
    for (ReviewEntry& r : entries) {
        if (r.repA) u = &r;
        if (r.repB) v = &r;
    }
    const bool joined = u && u == v;
    const bool aMoved = u && !joined && (!u->otherMembers.empty() || !u->bMembers.empty());
    const bool bMoved = v && !joined && (!v->otherMembers.empty() || !v->aMembers.empty());
    const bool growing = g.roundKind == kRoundPairing && g.growOneBundle;
    const bool chainStep = growing && bMoved && !aMoved;

    const auto place = [](ReviewEntry& r, int role, int index) {
        r.placed = true;
        r.role = role;
        r.oldIndex = index;
    };
    for (ReviewEntry& r : entries) {
        if (&r != u && &r != v) {
            if (r.hasRep)
                place(r, r.bestRole, r.bestIndex);
            else
                place(r, kRoleLoose, kNewIndex);
        } else if (looseRound && &r == v && (bMoved || joined)) {
            if (r.hasRep)
                place(r, r.bestRole, r.bestIndex);
            else
                place(r, kRoleDone, kNewIndex);
        } else if (g.roundKind == kRoundPairing && &r == v && bMoved && aMoved) {
            place(r, kRoleDone, kNewIndex);
        }
    }
    const auto bundlesOfRole = [&](int role) {
        std::vector<const ReviewEntry*> of;
        for (const ReviewEntry& r : entries)
            if (r.placed && r.role == role) of.push_back(&r);
        std::stable_sort(of.begin(), of.end(), [](const ReviewEntry* a, const ReviewEntry* b) { return a->oldIndex < b->oldIndex; });
        std::vector<GuidedBundle> out;
        for (const ReviewEntry* r : of) out.push_back(makeBundle(r->members));
        return out;
    };
    if (g.roundKind != kRoundNoPair) {
        g.queue = bundlesOfRole(kRoleQueue);
        g.done = bundlesOfRole(kRoleDone);
        g.loose = bundlesOfRole(kRoleLoose);
    }
    const auto firstHolding = [&](std::uint64_t id) -> const ReviewEntry* {
        for (const ReviewEntry& r : entries)
            if (holds(r.members, id)) return &r;
        return nullptr;
    };

    if (looseRound) {
        if (pairOnShow && v && (bMoved || joined)) {
            std::vector<std::uint64_t> x = concat(v->aMembers, v->otherMembers);
            if (x.empty()) x = g.bundleA.members;
            showUserConnection(x, v->bMembers, g.pairCloudA, g.pairCloudB,
                               "Accept and next joins them; Refuse and next tries the next candidate.", added);
            g.looseCurrent = g.bundleB;
            return;
        }
        bool changed = false;
        if (v && !sameCloudSet(v->members, g.looseCurrent.members)) {
            g.looseCurrent = g.bundleB = makeBundle(v->members);
            changed = true;
        }
        if (pairOnShow) {
            const ReviewEntry* w = firstHolding(g.pairCloudA);
            if (w && !sameCloudSet(w->members, g.bundleA.members)) {
                g.bundleA = makeBundle(w->members);
                changed = true;
            }
        }
        // The candidates tested already stay tested, known by their group in the new grouping.
        const CloudBundles now = app.cloudList.computeBundles();
        const auto keyOf = [&](std::uint64_t id) {
            const auto it = now.bundleOf.find(id);
            return it == now.bundleOf.end() ? std::make_pair(-1, id) : std::make_pair(it->second, std::uint64_t(0));
        };
        std::set<std::pair<int, std::uint64_t>> tested;
        for (std::size_t k = 0; k < g.nextCandidate && k < g.candidates.size(); ++k)
            if (!g.candidates[k].members.empty()) tested.insert(keyOf(g.candidates[k].members.front()));
        std::vector<GuidedBundle> testedPart, untested;
        for (const std::vector<GuidedBundle>* list : {&g.done, &g.loose})
            for (const GuidedBundle& b : *list) {
                if (b.members.empty() || holds(b.members, g.pairCloudB)) continue;
                (tested.count(keyOf(b.members.front())) ? testedPart : untested).push_back(b);
            }
        const double t = g.looseCurrent.time;
        const auto distance = [t](const GuidedBundle& b) {
            return std::isinf(b.time) || std::isinf(t) ? 1e299 : std::fabs(b.time - t);
        };
        std::stable_sort(untested.begin(), untested.end(),
                         [&](const GuidedBundle& a, const GuidedBundle& b) { return distance(a) < distance(b); });
        g.nextCandidate = testedPart.size();
        g.candidates = std::move(testedPart);
        g.candidates.insert(g.candidates.end(), untested.begin(), untested.end());
        if (changed) showReviewBundles(true);
        return;
    }

    if (!pairOnShow) return;
    if (g.roundKind == kRoundNoPair) {
        if (!v || g.noPair.count(g.pairCloudB)) {
            const ReviewEntry* w = firstHolding(g.pairCloudA);
            if (w && !sameCloudSet(w->members, g.bundleA.members)) {
                g.bundleA = makeBundle(w->members);
                showReviewBundles(true);
            }
        } else {
            std::vector<std::uint64_t> x = v->otherMembers;
            if (x.empty()) x = g.bundleA.members;
            showUserConnection(x, v->bMembers, g.pairCloudA, g.pairCloudB,
                               "Accept and next keeps it and reviews the next; Break the connection in Layers to undo.", added);
        }
        return;
    }

    // The pairing (or growing) round.
    if (joined) {
        showUserConnection(concat(u->aMembers, u->otherMembers), u->bMembers, g.pairCloudA, g.pairCloudB,
                           "Accept and next keeps it and moves on; Break the connection in Layers to undo.", added);
        if (growing) g.done.push_back(g.bundleA);
    } else if (chainStep) {
        if (!sameCloudSet(v->members, g.bundleB.members)) {
            g.bundleB = makeBundle(v->members);
            showReviewBundles(true);
        }
        g.done.push_back(u ? makeBundle(u->members) : g.bundleA);
        g.message = bundleLabel(g.bundleB) + " moves as one now (your connection); the step goes on.";
    } else if (aMoved || bMoved) {
        const ReviewEntry* s = aMoved ? u : v;
        const ReviewEntry* other = aMoved ? v : u;
        const std::vector<std::uint64_t> k = aMoved ? s->aMembers : s->bMembers;
        const std::vector<std::uint64_t> o = concat(aMoved ? s->bMembers : s->aMembers, s->otherMembers);
        std::string back;
        GuidedBundle front;
        if (other && !(aMoved && bMoved)) {
            front = makeBundle(other->members);
            back = bundleLabel(front) + " is back at the front of the queue";
        }
        char tail[200];
        std::snprintf(tail, sizeof tail, "That is this step's pair: Accept and next keeps it%s%s.", back.empty() ? "" : "; ",
                      back.c_str());
        showUserConnection(k, o, aMoved ? g.pairCloudA : g.pairCloudB, 0, tail, added);
        if (!back.empty()) g.queue.insert(g.queue.begin(), front);
        if (growing && aMoved) g.done.push_back(g.bundleA);
    } else {
        if (growing) g.done.push_back(u ? makeBundle(u->members) : g.bundleA);
        bool changed = false;
        if (u && !sameCloudSet(u->members, g.bundleA.members)) {
            g.bundleA = makeBundle(u->members);
            changed = true;
        }
        if (v && !sameCloudSet(v->members, g.bundleB.members)) {
            g.bundleB = makeBundle(v->members);
            changed = true;
        }
        if (changed) showReviewBundles(true);
    }
}

void GuidedRegistrationPart::showUserConnection(const std::vector<std::uint64_t>& x, const std::vector<std::uint64_t>& y,
                                                std::uint64_t cx, std::uint64_t cy, const std::string& tail,
                                                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& added)
{
    GuidedState& g = state;
    GuidedAlignment& j = jobs();
    // The user's connection replaces the alignment in flight (joined here, on the UI thread).
    GuidedAlignJob& job = j.guidedJob;
    if (job.running.load()) {
        job.cancel = 1;
        if (job.worker.joinable()) job.worker.join();
    }
    job.done = 0;
    job.running = 0;
    j.pendingOrigin = -1;
    if (g.residualPaint) {
        app.registrationPart.restoreAllCloudColours();
        g.residualPaint = false;
    }
    dropProvisionalPair();
    g.bundleA = makeBundle(x);
    g.bundleB = makeBundle(y);
    std::vector<CloudLink> newLinks;
    for (const auto& [a, b] : added) newLinks.push_back(CloudLink{a, b});
    g.pairCloudA = linkedAnchor(newLinks, g.bundleA, g.bundleB, cx);
    g.pairCloudB = linkedAnchor(newLinks, g.bundleB, g.bundleA, cy);
    g.poseShown = true;
    g.poses.clear();
    g.poseIndex = 0;
    g.userLinkA = g.userLinkB = 0;
    for (const auto& [a, b] : added)
        if ((holds(x, a) && holds(y, b)) || (holds(x, b) && holds(y, a))) {
            g.userLinkA = a;
            g.userLinkB = b;
            break;
        }
    char text[300];
    std::snprintf(text, sizeof text, "%s and %s are connected by you. %s", cloudName(g.pairCloudA).c_str(),
                  cloudName(g.pairCloudB).c_str(), tail.c_str());
    g.message = text;
    app.shared.setStatus(g.message);
    showReviewBundles(false);
}

}  // namespace zelt
