/*
 * Runs the search in stages that each feed the next: wall maps, spectra, map candidates per pair,
 * prepared clouds, ICP verification in two passes, then the optional loop, site and block steps.
 * The stages share one BlockSearchState, whose per-scan and per-pair slots let the parallel loops
 * write side by side, each task to its own slot. The first pass verifies the best pairs of each
 * scan; the second gives further pairs to scans that won too few accepted edges. Cancellation is
 * looked at between the stages, and a stop there hands out the report but no edges.
 */
#include "registration/block_search.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "registration/block_grow.h"
#include "registration/block_loops.h"
#include "registration/block_verify.h"
#include "registration/reg_threads.h"
#include "registration/wall_map.h"
#include "registration/wall_match.h"

namespace zelt {

namespace {

// Hands out the report with the counts and times filled so far. The constant false lets a caller
// fail in a single return.
bool failSearch(BlockSearchReport& report, BlockSearchReport* out, const std::string& text)
{
    report.error = text;
    if (out) *out = report;
    return false;
}

}  // namespace

bool blockSearch(const std::vector<SearchScan>& scans, const SearchParams& params,
                 const std::atomic<std::uint8_t>* cancel, std::atomic<float>* progress, std::vector<PairEdge>* edgesOut,
                 BlockSearchReport* reportOut, const SearchLog& log)
{
    BlockSearchReport report;
    const std::size_t n = scans.size();
    report.scans = std::uint32_t(n);
    if (n < 2) return failSearch(report, reportOut, "fewer than two clouds");
    const int T = searchThreadCount(params);
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    auto setProgress = [&](float v) {
        if (progress) progress->store(v);
    };

    BlockSearchState state;
    state.scans = scans;
    state.params = params;
    state.cancel = cancel;
    state.progress = progress;
    state.log = log;
    // The pair list is still empty, so this sizes the per-scan slots only. The second call, once
    // the pairs are listed, adds the per-pair slots and keeps the maps built in between.
    state.resizeSlots();

    searchParallelFor(n, T, [&](std::size_t i) {
        if (state.cancelled() || !scans[i].points) return;
        buildWallMap(*scans[i].points, scans[i].station, params, state.maps[i]);
    });
    if (state.cancelled()) return failSearch(report, reportOut, "cancelled");
    int mapN = 0;
    for (const WallMap& m : state.maps)
        if (m.hasWalls) ++report.scansWithWalls, mapN = m.n;
    if (report.scansWithWalls < 2) return failSearch(report, reportOut, "fewer than two clouds with walls in their map");
    // One plan serves all spectra. Its size comes from the last map with walls, so the maps must
    // share one n.
    const FftPlan plan(fftSizeFor(mapN));
    std::vector<Spectrum> spectra(n);
    std::vector<double> energies(n, 0);
    searchParallelFor(n, T, [&](std::size_t i) {
        if (!state.maps[i].hasWalls) return;
        mapSpectrum(state.maps[i].walls, state.maps[i].n, plan, spectra[i]);
        energies[i] = whitenSpectrum(spectra[i], params.whitenPower, plan.size);
    });
    report.mapSeconds = seconds();
    setProgress(0.1f);

    // Candidate pairs.
    std::set<std::pair<int, int>> given;
    for (const auto& [x, y] : params.givenPairs) given.insert({std::min(x, y), std::max(x, y)});
    const auto usable = [&](int i) { return i >= 0 && std::size_t(i) < n && state.maps[std::size_t(i)].hasWalls; };
    if (!params.givenPairs.empty() && params.onlyGivenPairs) {
        for (const auto& [x, y] : params.givenPairs)
            if (x != y && usable(x) && usable(y)) {
                MapPair p;
                p.a = std::min(x, y), p.b = std::max(x, y);
                state.pairs.push_back(p);
            }
    } else {
        std::vector<std::uint8_t> toPlace(n, 0);
        for (const int s : params.scansToPlace)
            if (s >= 0 && std::size_t(s) < n) toPlace[std::size_t(s)] = 1;
        for (int i = 0; i < int(n); ++i)
            for (int j = i + 1; j < int(n); ++j) {
                if (!usable(i) || !usable(j)) continue;
                MapPair p;
                p.a = i, p.b = j;
                // With scans to place, a pair needs exactly one of them, and that one becomes b,
                // the scan an edge's pose carries into a. With scans 0, 1 and 2 and only 0 to
                // place, the pairs are (1, 0) and (2, 0); 1 with 2 is left out.
                if (!params.scansToPlace.empty()) {
                    if (toPlace[std::size_t(i)] == toPlace[std::size_t(j)]) continue;
                    if (toPlace[std::size_t(i)]) std::swap(p.a, p.b);
                }
                state.pairs.push_back(p);
            }
    }
    state.resizeSlots();
    // The swap above may leave the larger scan first, so both ends are put in order again for the
    // lookup in given.
    for (std::size_t k = 0; k < state.pairs.size(); ++k)
        state.listed[k] = !given.empty() && given.count({std::min(state.pairs[k].a, state.pairs[k].b),
                                                          std::max(state.pairs[k].a, state.pairs[k].b)});
    report.candidatePairs = std::uint32_t(state.pairs.size());

    std::atomic<int> matched{0};
    searchParallelFor(state.pairs.size(), T, [&](std::size_t k) {
        if (state.cancelled()) return;
        MapPair& p = state.pairs[k];
        const std::size_t a = std::size_t(p.a), b = std::size_t(p.b);
        matchWallMaps(state.maps[a], spectra[a], energies[a], state.maps[b], params, plan, p.candidates);
        // The first candidate stands for the whole pair, which relies on matchWallMaps listing the
        // best one first.
        if (!p.candidates.empty()) p.bestMapScore = p.candidates[0].score;
        const int before = matched.fetch_add(1);
        // Every sixteenth finished pair reports: of 64 pairs, the 32nd sets 0.1 + 0.5 * 32 / 64 =
        // 0.35.
        if (before % 16 == 15)
            setProgress(float(0.1 + 0.5 * double(before + 1) / double(std::max<std::size_t>(state.pairs.size(), 1))));
    });
    // The spectra serve the matching only; the prepared clouds that follow take their room.
    std::vector<Spectrum>().swap(spectra);
    if (state.cancelled()) return failSearch(report, reportOut, "cancelled");
    report.matchSeconds = seconds() - report.mapSeconds;
    setProgress(0.6f);

    const double beforePrepare = seconds();
    searchParallelFor(n, T, [&](std::size_t i) { prepareSearchScan(state, i); });
    // blockVerify measures free space only when this is set, so it follows the loop that builds
    // the spheres.
    state.spheresBuilt = params.buildSpheres || params.freeSpaceTest;
    report.prepareSeconds = seconds() - beforePrepare;
    if (state.cancelled()) return failSearch(report, reportOut, "cancelled");
    if (params.wallOverlapScore) {
        // A loop of its own, finished before any pair is scored: wallOverlap reads the wall points
        // of both scans of a pair.
        searchParallelFor(n, T, [&](std::size_t i) { collectWallPoints(state, i); });
        searchParallelFor(state.pairs.size(), T, [&](std::size_t k) {
            MapPair& p = state.pairs[k];
            for (MapCandidate& c : p.candidates) {
                c.wallOverlap = wallOverlap(state, std::size_t(p.a), std::size_t(p.b), c.pose);
                p.bestWallOverlap = std::max(p.bestWallOverlap, c.wallOverlap);
            }
        });
    }

    const double verifyStart = seconds();
    const auto better = [&](std::size_t x, std::size_t y) {
        const MapPair &px = state.pairs[x], &py = state.pairs[y];
        return params.wallOverlapScore ? px.bestWallOverlap > py.bestWallOverlap : px.bestMapScore > py.bestMapScore;
    };
    std::vector<std::uint8_t> marked(state.pairs.size(), 0);
    // Each scan nominates its own best pairs, and one nomination is enough. A scan whose scores
    // are weak everywhere thus still gets tries that a single ranking over all pairs could deny
    // it. Listed pairs are taken at any rank, but they too need a positive map score.
    for (std::size_t s = 0; s < n; ++s) {
        std::vector<std::size_t> own;
        for (std::size_t k = 0; k < state.pairs.size(); ++k)
            if ((std::size_t(state.pairs[k].a) == s || std::size_t(state.pairs[k].b) == s) && state.pairs[k].bestMapScore > 0)
                own.push_back(k);
        std::stable_sort(own.begin(), own.end(), better);
        for (std::size_t r = 0; r < own.size(); ++r)
            if (r < std::size_t(std::max(1, params.pairsPerScan)) || state.listed[own[r]]) marked[own[r]] = 1;
    }
    std::vector<std::size_t> first;
    // Going through the marks takes a pair once even when both ends nominated it, and in index
    // order, which the stable sort then keeps between equal scores.
    for (std::size_t k = 0; k < state.pairs.size(); ++k)
        if (marked[k]) first.push_back(k);
    std::stable_sort(first.begin(), first.end(), better);
    const int hardware = int(std::max(1u, regHardwareThreads()));
    // Each ICP may use icp.threads threads itself, so fewer pairs run at once: 16 hardware threads
    // with 4 per ICP allow 4 pairs, or T when that is smaller.
    state.verifyThreads = std::max(1, std::min(std::max(1, hardware / std::max(1, params.icp.threads)), T));
    runPairHypotheses(state, first, 0.6f, 0.9f);
    if (state.cancelled()) return failSearch(report, reportOut, "cancelled");
    std::vector<std::uint8_t> verified(state.pairs.size(), 0);
    for (const std::size_t k : first) verified[k] = 1;

    const bool onlyGiven = !params.givenPairs.empty() && params.onlyGivenPairs;
    std::vector<int> acceptedPerScan(n, 0);
    // An accepted edge counts for both of its scans, so one good pair can spare two scans the
    // second pass.
    for (const PairEdge& e : state.edges)
        if (e.accepted) ++acceptedPerScan[std::size_t(e.a)], ++acceptedPerScan[std::size_t(e.b)];
    std::fill(marked.begin(), marked.end(), 0);
    const auto byMapScore = [&](std::size_t x, std::size_t y) { return state.pairs[x].bestMapScore > state.pairs[y].bestMapScore; };
    for (std::size_t s = 0; s < n; ++s) {
        if (!state.maps[s].hasWalls || acceptedPerScan[s] >= params.minPairsPerScan) continue;
        std::vector<std::size_t> own;
        for (std::size_t k = 0; k < state.pairs.size(); ++k)
            if ((std::size_t(state.pairs[k].a) == s || std::size_t(state.pairs[k].b) == s) &&
                state.pairs[k].bestMapScore > 0 && !verified[k])
                own.push_back(k);
        std::stable_sort(own.begin(), own.end(), byMapScore);
        // What the first pass could spend on a scan is taken off its budget: a pairBudget of 12
        // with pairsPerScan 4 leaves 8 more pairs. A budget below pairsPerScan leaves none.
        const std::size_t budget = std::size_t(std::max(0, params.pairBudget - params.pairsPerScan));
        for (std::size_t r = 0; r < own.size() && r < budget; ++r) marked[own[r]] = 1;
    }
    std::vector<std::size_t> second;
    for (std::size_t k = 0; k < state.pairs.size(); ++k)
        if (marked[k]) second.push_back(k);
    std::stable_sort(second.begin(), second.end(), byMapScore);
    report.secondPassPairs = onlyGiven ? 0 : std::int32_t(second.size());
    if (!second.empty() && !onlyGiven) {
        // The finished count must start again from zero, or the share of this shorter list would
        // be overstated and progress would run past its range.
        state.finishedPairs.store(0);
        runPairHypotheses(state, second, 0.9f, 1.0f);
        if (state.cancelled()) return failSearch(report, reportOut, "cancelled");
    }

    if (params.loopCheck && !params.givenPairs.empty()) loopCheck(state, report);
    if (params.siteRmseFactor > 0) siteCheck(state);
    // A cancel that arrives this late only skips the block; the verified pair edges are still
    // handed out as a success.
    if (params.blockMode && !state.cancelled()) growBlock(state, report);

    // The sort waits until the block has grown, because an EdgeIndex holds positions in
    // state.edges and reordering would make them point at other pairs.
    std::stable_sort(state.edges.begin(), state.edges.end(),
                     [](const PairEdge& x, const PairEdge& y) { return x.mapScore > y.mapScore; });
    report.edges = std::uint32_t(state.edges.size());
    report.icpRuns = std::uint32_t(state.icpRuns.load());
    report.farRefusals = std::uint32_t(state.farPairRejections.load());
    report.nearRefusals = std::uint32_t(state.nearPairRejections.load());
    report.freeSpaceRefusals = std::uint32_t(state.freeSpaceRejections.load());
    std::uint32_t accepted = 0;
    for (const PairEdge& e : state.edges) accepted += e.accepted;
    report.acceptedEdges = accepted;
    report.verifySeconds = seconds() - verifyStart;
    // The move empties state.edges, so the counts for the report are taken before it.
    if (edgesOut) *edgesOut = std::move(state.edges);
    if (reportOut) *reportOut = report;
    setProgress(1.0f);
    return true;
}

}  // namespace zelt
