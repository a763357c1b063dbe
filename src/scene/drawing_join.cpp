// Polylines into lines and back: explode and join keep the drawing's points.
#include <algorithm>
#include <unordered_map>

#include "scene/drawing.h"

namespace zelt::draw {

namespace {

void takeStyleOf(Entity& to, const Entity& from)
{
    to.f = static_cast<std::uint8_t>((to.f & ~kEntityColourByLayer) | (from.f & kEntityColourByLayer));
    to.ob = from.ob;
    to.ds = from.ds;
    to.dl = from.dl;
}

}  // namespace

std::vector<std::uint32_t> Drawing::explode(const std::vector<std::uint32_t>& ids)
{
    std::vector<std::uint32_t> made;
    std::vector<std::uint32_t> exploded;
    for (std::uint32_t id : ids) {
        const Entity* found = findEntity(id);
        if (!found || found->k != KindPolyline) continue;
        const Entity poly = *found;
        const bool closed = (poly.f & kEntityClosed) != 0;
        const std::size_t expected = poly.pts.size() - 1 + (closed && poly.pts.size() >= 3 ? 1 : 0);
        std::vector<std::uint32_t> lines = addLineChain(*this, poly.pts, closed, poly.li, poly.rgba.data());
        if (lines.size() != expected) {
            // Only part of it could be made (ids exhausted): keep the polyline whole instead.
            removeEntities(lines);
            continue;
        }
        for (std::uint32_t lineId : lines) takeStyleOf(*findEntity(lineId), poly);
        made.insert(made.end(), lines.begin(), lines.end());
        exploded.push_back(poly.id);
    }
    removeEntities(exploded);
    return made;
}

std::vector<std::uint32_t> Drawing::join(const std::vector<std::uint32_t>& ids)
{
    struct Edge {
        std::uint32_t a, b;
        std::size_t source;
        bool walked = false;
    };
    std::vector<std::uint32_t> sources;
    for (std::uint32_t id : ids) {
        const Entity* e = findEntity(id);
        if (!e || (e->k != KindLine && e->k != KindPolyline)) continue;
        if (std::find(sources.begin(), sources.end(), id) == sources.end()) sources.push_back(id);
    }
    if (sources.size() < 2) return {};

    std::vector<Edge> edges;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const Entity& e = *findEntity(sources[s]);
        for (std::size_t i = 1; i < e.pts.size(); ++i) edges.push_back({e.pts[i - 1], e.pts[i], s});
        if (e.k == KindPolyline && (e.f & kEntityClosed) && e.pts.size() >= 3)
            edges.push_back({e.pts.back(), e.pts.front(), s});
    }
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> touching;
    std::vector<std::uint32_t> pointOrder;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (std::uint32_t p : {edges[i].a, edges[i].b}) {
            auto [it, fresh] = touching.try_emplace(p);
            if (fresh) pointOrder.push_back(p);
            it->second.push_back(i);
        }
    }
    auto degree = [&](std::uint32_t p) { return touching[p].size(); };

    struct Chain {
        std::vector<std::uint32_t> pts;
        std::vector<std::size_t> sources;
        bool closed = false;
    };
    std::vector<Chain> chains;
    auto walk = [&](std::uint32_t start, std::size_t edge) {
        Chain c;
        c.pts.push_back(start);
        std::uint32_t cur = start;
        for (;;) {
            Edge& e = edges[edge];
            e.walked = true;
            if (std::find(c.sources.begin(), c.sources.end(), e.source) == c.sources.end())
                c.sources.push_back(e.source);
            const std::uint32_t next = e.a == cur ? e.b : e.a;
            c.pts.push_back(next);
            if (next == start || degree(next) != 2) break;
            std::size_t nextEdge = edges.size();
            for (std::size_t k : touching[next])
                if (!edges[k].walked) {
                    nextEdge = k;
                    break;
                }
            if (nextEdge == edges.size()) break;
            edge = nextEdge;
            cur = next;
        }
        if (c.pts.size() >= 4 && c.pts.back() == c.pts.front()) {
            c.pts.pop_back();
            c.closed = true;
        }
        chains.push_back(std::move(c));
    };
    for (std::uint32_t p : pointOrder) {
        if (degree(p) == 2) continue;
        for (std::size_t k : touching[p])
            if (!edges[k].walked) walk(p, k);
    }
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (!edges[k].walked) walk(edges[k].a, k);

    // A source is replaced completely or left alone.
    std::vector<bool> joined(chains.size(), false);
    std::vector<bool> sourceJoined(sources.size(), false);
    for (std::size_t i = 0; i < chains.size(); ++i)
        if (chains[i].sources.size() >= 2) {
            joined[i] = true;
            for (std::size_t s : chains[i].sources) sourceJoined[s] = true;
        }
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            if (joined[i]) continue;
            if (std::any_of(chains[i].sources.begin(), chains[i].sources.end(),
                            [&](std::size_t s) { return sourceJoined[s]; })) {
                joined[i] = changed = true;
                for (std::size_t s : chains[i].sources) sourceJoined[s] = true;
            }
        }
    }

    std::vector<std::uint32_t> made;
    bool failed = false;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (!joined[i]) continue;
        const Entity first = *findEntity(sources[chains[i].sources.front()]);
        const std::uint32_t id = addPolyline(chains[i].pts, chains[i].closed, first.li, first.rgba.data());
        if (id == 0) {
            failed = true;
            break;
        }
        takeStyleOf(*findEntity(id), first);
        made.push_back(id);
    }
    if (failed) {
        // Never remove a source whose replacement could not be made.
        removeEntities(made);
        return {};
    }
    std::vector<std::uint32_t> gone;
    for (std::size_t s = 0; s < sources.size(); ++s)
        if (sourceJoined[s]) gone.push_back(sources[s]);
    removeEntities(gone);
    return made;
}

}  // namespace zelt::draw
