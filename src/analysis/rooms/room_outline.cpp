// The room's outline: its border cells labelled with the wall each runs along, one stretch kept per wall, the
// walls joined in border order into a closed polygon (corners where they cross, jogs between offset parallel
// walls), then small notches removed.
#include "analysis/rooms/room_state.h"

#include <algorithm>
#include <cmath>

namespace zelt::roomplan {

namespace {

// A stretch of border cells along one wall. firstCell and lastCell are grid indices, not positions
// in the border, and unlabelled cells in between are not in cellCount.
struct OutlineSide {
    std::int32_t wall;
    std::int32_t firstCell, lastCell;
    std::int64_t cellCount;
};

using Vertex = RoomState::Vertex;

// The border is a ring cut at an arbitrary cell, so a wall running over the cut appears at both
// ends of the list. The front stretch takes over the last one's beginning.
bool wrap(std::vector<OutlineSide>& sides)
{
    if (sides.size() < 2 || sides.back().wall != sides.front().wall) return false;
    sides.front().firstCell = sides.back().firstCell;
    sides.front().cellCount += sides.back().cellCount;
    sides.pop_back();
    return true;
}

// Indices wrap round, so callers reach the edge before vertex n as n + count - 1 without going
// below zero.
double edgeLength(const std::vector<Vertex>& v, std::size_t i)
{
    const Vertex& a = v[i % v.size()];
    const Vertex& b = v[(i + 1) % v.size()];
    return std::hypot(b.x - a.x, b.y - a.y);
}

// One pass of the notch clean-up: true when it changed the polygon (rewritten from the vertex before the chain).
bool removeOneNotch(std::vector<Vertex>& v)
{
    const std::size_t count = v.size();
    for (std::size_t n = 0; n < count; ++n) {
        // A notch starts at a short edge (under 0.4 m) that follows a long one (0.8 m or more), so
        // a chain is only picked up at its first edge.
        if (edgeLength(v, n) >= 0.4 || edgeLength(v, n + count - 1) < 0.8) continue;
        std::size_t edges = 0;
        double total = 0;
        while (edges < count - 2 && edgeLength(v, n + edges) < 0.4) total += edgeLength(v, n + edges), ++edges;
        const std::size_t m = (n + edges) % count;
        if (total >= 1.0 || edgeLength(v, m) < 0.8) continue;
        const Vertex& a0 = v[(n + count - 1) % count];
        const Vertex& a1 = v[n];
        const Vertex& b0 = v[m];
        const Vertex& b1 = v[(m + 1) % count];
        const double la = std::hypot(a1.x - a0.x, a1.y - a0.y), lb = std::hypot(b1.x - b0.x, b1.y - b0.y);
        const double ax = (a1.x - a0.x) / la, ay = (a1.y - a0.y) / la, bx = (b1.x - b0.x) / lb, by = (b1.y - b0.y) / lb;
        const double sine = std::abs(ax * by - ay * bx);
        std::vector<Vertex> chainOut;  // what replaces v[n..m]
        // The long edges differ by more than about 15 degrees, so both are extended to one corner.
        // The corner must lie within 0.6 m of both ends of the chain, or the outline would move
        // too far.
        if (sine > 0.26) {
            RoomWall A, B;
            A.x0 = a0.x, A.y0 = a0.y, A.dx = ax, A.dy = ay;
            B.x0 = b0.x, B.y0 = b0.y, B.dx = bx, B.dy = by;
            const auto p = A.intersect(B);
            if (!p || std::hypot(p->first - a1.x, p->second - a1.y) > 0.6 || std::hypot(p->first - b0.x, p->second - b0.y) > 0.6)
                continue;
            // Nearly parallel long edges keep a single jog from a1 to b0. At least two edges are
            // required, because replacing a one-edge jog by itself would report a change every
            // time and the caller's loop would not end.
            chainOut.push_back({p->first, p->second, b0.onWall});
        } else if (total < 0.6 && edges >= 2) {
            chainOut.push_back({a1.x, a1.y, false});
            chainOut.push_back(b0);
        } else {
            continue;
        }
        std::vector<Vertex> out{a0};
        out.insert(out.end(), chainOut.begin(), chainOut.end());
        for (std::size_t k = (m + 1) % count; k != (n + count - 1) % count; k = (k + 1) % count) out.push_back(v[k]);
        v = std::move(out);
        return true;
    }
    return false;
}

}  // namespace

bool traceRoomOutline(RoomState& s, std::string& error)
{
    const RoomGrid& g = s.grid;
    const std::vector<std::size_t> border = traceOutline(g, s.roomMask);
    if (border.size() < 12) {
        error = "the room's outline could not be traced";
        return false;
    }
    const double gap = s.p.maxWallGap;
    std::vector<std::int32_t> label(border.size(), -1);
    for (std::size_t b = 0; b < border.size(); ++b) {
        const double x = g.centreX(int(border[b] % std::size_t(g.columns))), y = g.centreY(int(border[b] / std::size_t(g.columns)));
        // A cell 0.45 m or more from every candidate wall keeps the label -1.
        double best = 0.45;
        for (std::size_t w = 0; w < s.walls.size(); ++w) {
            const RoomWall& wall = s.walls[w];
            const double m = wall.param(x, y);
            if (m < wall.t0 - gap || m > wall.t1 + gap) continue;
            // Past 0.6 m beyond a wall's extent 0.1 is added, favouring walls that really run
            // there: one 0.10 away but past its end costs 0.20 and loses to one 0.15 away.
            const double cost = std::abs(wall.distance(x, y)) + ((m < wall.t0 - 0.6 || m > wall.t1 + 0.6) ? 0.1 : 0.0);
            if (cost < best) best = cost, label[b] = std::int32_t(w);
        }
    }
    // Runs under 0.35 m, 14 cells at the 2.5 cm cell size, lose their label as chance contacts,
    // for instance near a corner.
    const long shortest = std::max(3L, std::lround(0.35 / g.cellSize));
    for (std::size_t a = 0; a < label.size();) {
        std::size_t b = a;
        while (b < label.size() && label[b] == label[a]) ++b;
        if (label[a] >= 0 && long(b - a) < shortest) std::fill(label.begin() + long(a), label.begin() + long(b), -1);
        a = b;
    }

    std::vector<OutlineSide> sides;
    for (std::size_t b = 0; b < border.size(); ++b) {
        if (label[b] < 0) continue;
        // Unlabelled cells were skipped above, so stretches of one wall on both sides of such a
        // gap join here.
        if (!sides.empty() && sides.back().wall == label[b]) {
            sides.back().lastCell = std::int32_t(border[b]);
            ++sides.back().cellCount;
        } else {
            sides.push_back({label[b], std::int32_t(border[b]), std::int32_t(border[b]), 1});
        }
    }
    wrap(sides);
    // Leaves one stretch per wall. Each pass removes the shorter of one repeated pair, the earlier
    // on a tie, then joins neighbours that have come to share a wall, and repeats until nothing
    // changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < sides.size() && !changed; ++i)
            for (std::size_t j = i + 1; j < sides.size() && !changed; ++j)
                if (sides[i].wall == sides[j].wall) {
                    sides.erase(sides.begin() + long(sides[j].cellCount < sides[i].cellCount ? j : i));
                    changed = true;
                }
        for (std::size_t i = 0; i + 1 < sides.size();)
            if (sides[i].wall == sides[i + 1].wall) {
                sides[i].lastCell = sides[i + 1].lastCell;
                sides[i].cellCount += sides[i + 1].cellCount;
                sides.erase(sides.begin() + long(i + 1));
                changed = true;
            } else {
                ++i;
            }
        // wrap stands first so that it runs even when changed is already true.
        changed = wrap(sides) || changed;
    }
    if (sides.size() < 3) {
        error = "the walls found do not close around the room";
        return false;
    }

    std::vector<Vertex> v;
    auto centre = [&](std::int32_t cell) {
        return std::make_pair(g.centreX(int(std::size_t(cell) % std::size_t(g.columns))),
                              g.centreY(int(std::size_t(cell) / std::size_t(g.columns))));
    };
    for (std::size_t k = 0; k < sides.size(); ++k) {
        const OutlineSide& sa = sides[k];
        const OutlineSide& sb = sides[(k + 1) % sides.size()];
        const RoomWall& A = s.walls[std::size_t(sa.wall)];
        const RoomWall& B = s.walls[std::size_t(sb.wall)];
        // Only walls more than about 15 degrees apart meet in a corner; the crossing of nearly
        // parallel walls could lie far from the room.
        if (std::abs(A.dx * B.dy - A.dy * B.dx) > 0.26) {
            if (const auto p = A.intersect(B)) {
                v.push_back({p->first, p->second, true});
                continue;
            }
        }
        // Otherwise the end of one stretch and the start of the next are projected onto their own
        // walls, and a step over 5 cm becomes a jog. The onWall flag describes the edge leaving a
        // vertex, hence false for p1.
        const auto [ax, ay] = centre(sa.lastCell);
        const auto [bx, by] = centre(sb.firstCell);
        const double ta = A.param(ax, ay), tb = B.param(bx, by);
        const Vertex p1{A.x0 + ta * A.dx, A.y0 + ta * A.dy, false}, p2{B.x0 + tb * B.dx, B.y0 + tb * B.dy, true};
        if (std::hypot(p1.x - p2.x, p1.y - p2.y) > 0.05) {
            v.push_back(p1);
            v.push_back(p2);
        } else {
            v.push_back({p1.x, p1.y, true});
        }
    }
    // Vertices crowding the next one are dropped, but not the start of a jog: its edge is the step between two
    // parallel walls (made only when over 0.05 m), and dropping it would slant the wall before it onto the next.
    std::vector<Vertex> kept;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (edgeLength(v, i) >= 0.12 || !v[i].onWall) kept.push_back(v[i]);
    v = std::move(kept);
    // Each change leaves at least one vertex fewer, so the loop ends.
    while (v.size() >= 5 && removeOneNotch(v)) {
    }
    if (v.size() < 3) {
        error = "the walls found do not close around the room";
        return false;
    }
    Result& r = s.r;
    double area = 0;
    // Entry i of outline and outlineOnWall describes the edge from vertex i of s.polygon, the same
    // numbering findOpenings stores in an opening's edge.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Vertex& a = v[i];
        const Vertex& b = v[(i + 1) % v.size()];
        r.outline.push_back({a.x, a.y, b.x, b.y});
        r.outlineOnWall.push_back(a.onWall);
        area += a.x * b.y - b.x * a.y;
    }
    // The sum is twice the signed area, and its sign depends on the winding.
    r.outlineArea = std::abs(area) / 2;
    s.polygon = std::move(v);
    return true;
}

}  // namespace zelt::roomplan
