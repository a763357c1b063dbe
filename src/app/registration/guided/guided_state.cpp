// The guided registration's bundles (scan times, the closest pair, labels, the links as the flow last saw them),
// the cloud state-line token of a run and the rebuilding of a run from a project's tokens.
#include "app/registration/guided/guided.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

// Groups clouds into bundles by scan time and carries a guided run through a saved project as one
// short text per cloud. On saving, fillStateLine asks guidedStateToken where a cloud stands in the
// run. On loading, guidedRestore waits for the clouds, reads the texts with parseGuidedToken,
// gathers clouds sharing a word and index into one bundle through makeBundle, and hands over to
// the review or to guidedNextPair. Both directions work on the shared run state, so the words and
// the field order of the token have to agree between writer and reader.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool holds(const GuidedBundle& b, std::uint64_t id)
{
    return std::find(b.members.begin(), b.members.end(), id) != b.members.end();
}

}  // namespace

// The callback captures this, so the part must stay at its address while the jobs can still call
// it.
GuidedRegistrationPart::GuidedRegistrationPart(App& owner) : app(owner)
{
    // A look-ahead result taken over at once comes back through the same step as a finished job.
    jobs().onResult = [this](std::int32_t origin) { guidedOnResult(origin); };
}

GuidedAlignment& GuidedRegistrationPart::jobs() { return app.registrationPart.guided; }
const GuidedAlignment& GuidedRegistrationPart::jobs() const { return app.registrationPart.guided; }

// A cloud that is not loaded or has no scan time (NaN) gives infinity, which never wins a minimum
// and which closestBundlePair can test for.
double GuidedRegistrationPart::cloudScanTime(std::uint64_t id) const
{
    const int i = app.cloudList.loadedSlotForId(id);
    if (i < 0) return kInfinity;
    const double t = app.cloudList.clouds[std::size_t(i)].scanTime;
    return std::isnan(t) ? kInfinity : t;
}

GuidedBundle GuidedRegistrationPart::makeBundle(const std::vector<std::uint64_t>& ids) const
{
    GuidedBundle b;
    b.members = ids;
    for (const std::uint64_t id : ids) b.time = std::min(b.time, cloudScanTime(id));
    return b;
}

// Compares every cloud of x with every cloud of y by scan time. With times 10 and 50 against 45
// and 100 the differences are 35, 90, 5 and 50, so the clouds at 50 and 45 are returned. On a tie
// the first pair met stays. An empty side gives id 0 for that side.
std::pair<std::uint64_t, std::uint64_t> GuidedRegistrationPart::closestBundlePair(const GuidedBundle& x,
                                                                                  const GuidedBundle& y) const
{
    std::pair<std::uint64_t, std::uint64_t> best{x.members.empty() ? 0 : x.members.front(),
                                                 y.members.empty() ? 0 : y.members.front()};
    double bestDistance = 1e300;
    for (const std::uint64_t a : x.members)
        for (const std::uint64_t b : y.members) {
            const double ta = cloudScanTime(a), tb = cloudScanTime(b);
            // An unknown time counts as 1e299: below the starting 1e300, so such a pair can still
            // be chosen, but behind any pair whose times are both known.
            const double d = std::isinf(ta) || std::isinf(tb) ? 1e299 : std::fabs(ta - tb);
            if (d < bestDistance) {
                bestDistance = d;
                best = {a, b};
            }
        }
    return best;
}

std::string GuidedRegistrationPart::cloudName(std::uint64_t id) const
{
    const int i = app.cloudList.loadedSlotForId(id);
    return i < 0 ? std::string("?") : app.cloudList.clouds[std::size_t(i)].name;
}

// The first member's name stands for the bundle, with the number of others behind it: three
// members give the name and +2.
std::string GuidedRegistrationPart::bundleLabel(const GuidedBundle& bundle) const
{
    if (bundle.members.empty()) return "-";
    std::string label = cloudName(bundle.members.front());
    if (bundle.members.size() >= 2) label += " +" + std::to_string(bundle.members.size() - 1);
    return label;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> GuidedRegistrationPart::linkedPairs() const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    // The smaller id goes first, so a link stored as 7-3 and one stored as 3-7 become the same
    // pair. The sort must come before std::unique, which drops only neighbouring duplicates.
    for (const CloudLink& l : app.cloudList.cloudLinks) out.emplace_back(std::min(l.cloudA, l.cloudB), std::max(l.cloudA, l.cloudB));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void GuidedRegistrationPart::snapshotLinks() { state.linksSnapshot = linkedPairs(); }

bool GuidedRegistrationPart::inSameBundle(std::uint64_t a, std::uint64_t b) const { return jobs().inSameBundle(a, b); }

// Expects the text that follows the leading word guided of the written token, as the first field
// read is the round kind. On a missing or malformed field out keeps its old value.
bool parseGuidedToken(const std::string& text, GuidedToken& out)
{
    std::istringstream in(text);
    GuidedToken t;
    if (!(in >> t.roundKind >> t.round >> t.grow >> t.autoAccept >> t.word >> t.index >> t.pairFlag)) return false;
    out = t;
    return true;
}

// The first place that holds the cloud decides, in the order of the tests below. For example, a
// cloud in the fourth queued bundle of round 2 gets queue 3. With no active run, or for a cloud
// outside it, the text is empty.
std::string GuidedRegistrationPart::guidedStateToken(std::uint64_t id) const
{
    const GuidedState& g = state;
    if (!g.active) return {};
    std::string word;
    int index = 0;
    const auto inList = [&](const std::vector<GuidedBundle>& list, const char* name) {
        for (std::size_t k = 0; k < list.size(); ++k)
            if (holds(list[k], id)) {
                // Sets word and index of the enclosing method as it returns true, so the chain of
                // tests below needs no body for the lists.
                word = name;
                index = int(k);
                return true;
            }
        return false;
    };
    if (g.noPair.count(id))
        word = "nopair";
    else if (holds(g.bundleA, id))
        word = "pairA";
    else if (holds(g.bundleB, id) || (g.roundKind == kRoundLoose && holds(g.looseCurrent, id)))
        word = "pairB";
    else if (inList(g.queue, "queue") || inList(g.done, "done") || inList(g.loose, "loose")) {
    } else if (g.runClouds.count(id)) {
        word = "queue";
        // A cloud of the run found in no list is written with a high index, which sorts behind the
        // lower queue positions when the run is rebuilt.
        index = 999;
    } else
        return {};
    const int pairFlag = id == g.pairCloudA || id == g.pairCloudB ? 1 : 0;
    const std::string place = word + ' ' + std::to_string(index);
    char token[160];
    // The fields must keep the order in which parseGuidedToken reads them.
    std::snprintf(token, sizeof token, " guided %d %d %d %d %s %d", g.roundKind, g.round, g.growOneBundle ? 1 : 0,
                  g.autoAcceptSure ? 1 : 0, place.c_str(), pairFlag);
    return token;
}

void GuidedRegistrationPart::fillStateLine(std::uint64_t id, StateLineInputs& inputs) const
{
    inputs.guidedText = guidedStateToken(id);
    // The project keeps each cloud's own look and filter, never the review's.
    if (const auto look = state.savedLooks.find(id); look != state.savedLooks.end()) {
        inputs.visible = look->second.visible;
        inputs.style.visible = look->second.visible;
        inputs.style.intensityColor = look->second.colourSwitch;
        inputs.style.intensityRamp = look->second.scale;
        inputs.style.pointOpacity = look->second.opacity;
    }
    if (const auto filter = savedHorizontalFilters.find(id); filter != savedHorizontalFilters.end()) {
        inputs.hideHorizontal = filter->second.first;
        inputs.flatterThanDeg = filter->second.second;
    }
}

void GuidedRegistrationPart::guidedRestore()
{
    std::map<std::string, std::string>& pending = app.cloudList.stateLineTables.guidedCloudTexts;
    if (pending.empty() || state.active) return;
    // Restored once the project's clouds have landed; a cloud that did not open is left out of the run.
    const CloudList& list = app.cloudList;
    // A finished load that has not landed yet counts as loading: its cloud's tokens are still to come.
    if (app.loader.running.load() || app.loader.done.load() || !list.queuedOpens.empty() || list.loadTargetSlotId != 0)
        return;

    // The run is built aside in r, so the current state stays untouched until enough clouds are
    // known.
    GuidedState r;
    // The ordered key brings the bundles of a list back in their saved order: queue 0, queue 1,
    // queue 2, with queue 10 behind them because the index is compared as a number.
    std::map<std::pair<std::string, int>, std::vector<std::uint64_t>> groups;
    std::vector<std::uint64_t> pairClouds;
    for (const auto& [source, text] : pending) {
        GuidedToken t;
        if (!parseGuidedToken(text, t)) continue;
        std::uint64_t id = 0;
        for (const CloudSlot& slot : list.clouds)
            if (slot.octree && slot.sourcePath == source) id = slot.id;
        if (id == 0) continue;
        // The run-wide fields repeat in each cloud's token, so whichever token is read last sets
        // them.
        r.roundKind = t.roundKind;
        r.round = t.round;
        r.growOneBundle = t.grow != 0;
        r.autoAcceptSure = t.autoAccept != 0;
        r.runClouds.insert(id);
        groups[{t.word, t.index}].push_back(id);
        if (t.pairFlag != 0) pairClouds.push_back(id);
    }
    // Emptied only after the loading check above, so a call made too early leaves the texts for a
    // later one; from here they are used up even if the run turns out too small.
    pending.clear();
    if (r.runClouds.size() < 2) return;

    for (const auto& [place, ids] : groups) {
        const std::string& word = place.first;
        if (word == "nopair")
            r.noPair.insert(ids.begin(), ids.end());
        else if (word == "pairA")
            r.bundleA = makeBundle(ids);
        else if (word == "pairB")
            r.bundleB = makeBundle(ids);
        else if (word == "queue")
            r.queue.push_back(makeBundle(ids));
        else if (word == "done")
            r.done.push_back(makeBundle(ids));
        else if (word == "loose")
            r.loose.push_back(makeBundle(ids));
    }
    // The token has no word of its own for the loose bundle under review: it was written as pairB
    // and is copied back from there.
    if (r.roundKind == kRoundLoose) r.looseCurrent = r.bundleB;
    state = std::move(r);
    state.active = true;
    savedHorizontalFilters.clear();
    hideHorizontalPoints();
    snapshotLinks();
    // A side may be empty because its clouds did not open or no pair was standing; then the next
    // pair is chosen instead of showing half a pair.
    if (state.bundleA.members.empty() || state.bundleB.members.empty()) {
        state.message = "Guided registration restored from the project.";
        guidedNextPair();
    } else {
        bool inA = false;
        for (const std::uint64_t id : pairClouds) {
            if (holds(state.bundleA, id)) {
                state.pairCloudA = id;
                inA = true;
            }
            if (holds(state.bundleB, id)) state.pairCloudB = id;
        }
        // If no flagged cloud is found in bundle A, both ends are chosen anew by scan time.
        if (!inA) std::tie(state.pairCloudA, state.pairCloudB) = closestBundlePair(state.bundleA, state.bundleB);
        showReviewBundles(true);
        state.message = "Guided registration restored from the project: the pair is where it was left. Accept, "
                        "refuse, or refine.";
    }
    app.shared.setStatus(state.message);
}

}  // namespace zelt
