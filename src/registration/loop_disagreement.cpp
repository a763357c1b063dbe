/*
 * Sums, for each station that pairs within their sigmas do not join to a reference, the misfits of
 * the pairs linking its group to other groups. Pairs are first split into those within their
 * sigmas and those off; the former join the stations into groups by a flood fill, the latter are
 * then charged to the groups they link. Groups holding a reference merge into group 0 and are
 * charged nothing.
 */
#include "registration/loop_disagreement.h"

#include <algorithm>
#include <utility>

#include "registration/pairs_off_their_loops.h"

namespace zelt {

namespace {

// Shift and turn are judged separately: a pair whose shift fits well still counts as off when its
// turn alone exceeds the limit.
bool offItsLoops(const SpreadEdge& misfit, const SpreadEdge& sigma)
{
    return misfit.metres > kOffTheLoopsSigmas * sigma.metres || misfit.degrees > kOffTheLoopsSigmas * sigma.degrees;
}

}  // namespace

std::vector<HeldOffTheLoops> heldOffTheLoops(const std::vector<SpreadEdge>& misfits, const std::vector<SpreadEdge>& sigmas,
                                             const std::vector<std::uint8_t>& reference,
                                             const std::vector<std::uint8_t>& blocked)
{
    const std::size_t n = std::min(reference.size(), blocked.size());
    const std::size_t pairs = std::min(misfits.size(), sigmas.size());
    const auto known = [&](const SpreadEdge& e) {
        return e.a >= 0 && e.b >= 0 && std::size_t(e.a) < n && std::size_t(e.b) < n && e.a != e.b &&
               !blocked[std::size_t(e.a)] && !blocked[std::size_t(e.b)];
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> within;
    // Ignored pairs keep 0 here and never enter the links either, so the later loops can index by
    // station without checking again.
    std::vector<std::uint8_t> off(pairs, 0);
    for (std::size_t k = 0; k < pairs; ++k) {
        if (!known(misfits[k])) continue;
        off[k] = offItsLoops(misfits[k], sigmas[k]);
        if (!off[k]) within.emplace_back(misfits[k].a, misfits[k].b);
    }
    // Each station's group: the stations the pairs within their sigmas join, numbered from 1; 0 for the group that
    // holds a reference station.
    std::vector<std::vector<std::int32_t>> next(n);
    for (const auto& [a, b] : within) {
        next[std::size_t(a)].push_back(b);
        next[std::size_t(b)].push_back(a);
    }
    const std::size_t none = std::size_t(-1);
    std::vector<std::size_t> group(n, none);
    // The entry for group 0 is there from the start, which makes the first group found number 1.
    std::vector<std::uint8_t> holdsReference{0};
    for (std::size_t i = 0; i < n; ++i) {
        if (blocked[i] || group[i] != none) continue;
        const std::size_t g = holdsReference.size();
        holdsReference.push_back(0);
        std::vector<std::size_t> open{i};
        group[i] = g;
        while (!open.empty()) {
            const std::size_t s = open.back();
            open.pop_back();
            if (reference[s]) holdsReference[g] = 1;
            for (const std::int32_t t : next[s])
                if (group[std::size_t(t)] == none) group[std::size_t(t)] = g, open.push_back(std::size_t(t));
        }
    }
    // Groups that hold different references become one here, so an off pair between them is
    // dropped by the equality test below.
    for (std::size_t& g : group)
        if (g != none && holdsReference[g]) g = 0;
    const std::size_t groups = holdsReference.size();
    std::vector<HeldOffTheLoops> byGroup(groups);
    for (std::size_t k = 0; k < pairs; ++k) {
        if (!off[k]) continue;
        const std::size_t ga = group[std::size_t(misfits[k].a)], gb = group[std::size_t(misfits[k].b)];
        if (ga == gb) continue;  // a pair inside a group holds nothing its group's other pairs do not
        // A pair between two groups without a reference counts in full for both. A group linked by
        // two off pairs of 0.02 and 0.03 m gets 0.05 m.
        for (const std::size_t g : {ga, gb}) {
            if (g == 0) continue;
            byGroup[g].pairs.push_back(k);
            byGroup[g].metres += misfits[k].metres;
            byGroup[g].degrees += misfits[k].degrees;
        }
    }
    std::vector<HeldOffTheLoops> held(n);
    for (std::size_t i = 0; i < n; ++i)
        if (group[i] != none && group[i] != 0) held[i] = byGroup[group[i]];
    return held;
}

bool heldFartherOffThanSolved(const HeldOffTheLoops& held)
{
    return held.metres > kSolvedWithinMetres || held.degrees > kSolvedWithinDegrees;
}

}  // namespace zelt
