// Doors and windows: each outline edge as a wall plane, measured in slots of 2.5 cm by a third feed of the
// points (the heights the plane holds points at, how far behind it the leaf stands, furniture in front, floor
// behind, wall above 2 m); gaps become doors or windows by height and size; then the lines to draw.
#include "analysis/rooms/room_state.h"

#include <algorithm>
#include <cmath>

namespace zelt::roomplan {

namespace {

constexpr double kSlot = 0.025;

// Stops at the maximum, because wrapping to 0 would make a densely covered slot look empty.
void countUp(std::uint16_t& c) { c = std::uint16_t(c < 65535 ? c + 1 : 65535); }

// One outline edge in its own frame: (dx, dy) runs along it from (x0, y0) and (nx, ny) points into
// the room, so offsets from the plane are positive in front and negative behind. Each vector holds
// one entry per slot.
struct WallProfile {
    double x0, y0, dx, dy, nx, ny, length;
    std::int32_t slotCount;
    // Bit k is set once the plane holds a point in height bin k, which is why there can be no more
    // than 64 bins.
    std::vector<std::uint64_t> heightBits;
    // Sum of the signed plane offsets of the points counted in midCount; the quotient is the
    // slot's mean offset.
    std::vector<float> offsetSum;
    std::vector<std::uint16_t> midCount, highCount, frontCount, behindCount;
    // Points between 0.3 and 1.8 m standing back from the plane by more than its tolerance but no more than a
    // leaf's deepest recess: a door leaf set back too far to lie in the wall plane.
    std::vector<std::uint16_t> recessCount;
};

// Needs a non-empty list, which the callers check first. An even count gives the upper middle
// value: 3 for 1, 2, 3, 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Builds a profile for each polygon edge, fills them all in one pass over the feed, then classes
// the slots of each edge, joins them into openings and draws the lines. The polygon, room mask,
// floor and ceiling heights must be set beforehand. Results are appended to s.r.
void findOpenings(const PointFeed& feed, RoomState& s)
{
    const Params& p = s.p;
    Result& r = s.r;
    const RoomGrid& g = s.grid;
    const std::vector<RoomState::Vertex>& v = s.polygon;
    const double H = r.ceilingHeight - r.floorHeight;
    // Bins are about 5 cm high until the 64-bit limit makes them taller: a height of 4 m gives 64
    // bins of 6.25 cm.
    const int nbins = std::min(int(std::ceil(H / 0.05)), 64);
    const double binH = H / nbins;
    auto inRoom = [&](double x, double y) {
        const int c = g.column(float(x)), w = g.row(float(y));
        return g.contains(c, w) && s.roomMask[g.index(c, w)] != 0;
    };
    std::vector<WallProfile> profiles;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const RoomState::Vertex& a = v[i];
        const RoomState::Vertex& b = v[(i + 1) % v.size()];
        WallProfile w;
        w.x0 = a.x, w.y0 = a.y;
        w.length = std::hypot(b.x - a.x, b.y - a.y);
        w.dx = (b.x - a.x) / w.length, w.dy = (b.y - a.y) / w.length;
        w.nx = -w.dy, w.ny = w.dx;
        const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
        int plus = 0, minus = 0;
        // Samples 6 to 48 cm out on both sides of the edge's middle and turns the normal to the
        // side with more room cells, so the polygon's winding does not matter. A tie keeps the
        // left-hand side.
        for (int k = 1; k <= 8; ++k) {
            const double d = 0.06 * k;
            plus += inRoom(mx + d * w.nx, my + d * w.ny);
            minus += inRoom(mx - d * w.nx, my - d * w.ny);
        }
        if (plus < minus) w.nx = -w.nx, w.ny = -w.ny;
        w.slotCount = std::max(1, int(std::ceil(w.length / kSlot)));
        const std::size_t n = std::size_t(w.slotCount);
        w.heightBits.assign(n, 0);
        w.offsetSum.assign(n, 0);
        for (auto* c : {&w.midCount, &w.highCount, &w.frontCount, &w.behindCount, &w.recessCount}) c->assign(n, 0);
        profiles.push_back(std::move(w));
    }

    const double floor = r.floorHeight, tol = p.wallPlaneTolerance;
    feed([&](float x, float y, float z, std::int32_t) {
        if (z < floor - 0.25 || z > r.ceilingHeight + 0.1) return;
        const double dz = z - floor;
        // There is no early exit after a match, because a point near a corner belongs to both
        // edges that meet there.
        for (WallProfile& w : profiles) {
            const double gx = (x - w.x0) * w.dx + (y - w.y0) * w.dy;
            const double f = (x - w.x0) * w.nx + (y - w.y0) * w.ny;
            // Points up to 5 cm past either end are accepted and clamped into the first or last
            // slot.
            if (gx < -0.05 || gx > w.length + 0.05 || f > 1.0 || f < -2.0) continue;
            const std::size_t slot = std::size_t(std::clamp(int(gx / kSlot), 0, w.slotCount - 1));
            if (std::abs(f) <= tol) {
                // Rounding can put a point just under the ceiling in bin nbins, hence the limit.
                if (dz >= 0 && dz < H) w.heightBits[slot] |= 1ull << std::min(int(dz / binH), nbins - 1);
                if (dz > 0.3 && dz < 1.8) w.offsetSum[slot] += float(f), countUp(w.midCount[slot]);
                if (dz > 2.0 && dz < H - 0.1) countUp(w.highCount[slot]);
            } else if (f > tol) {
                if (dz > 0.2 && dz < H - 0.3) countUp(w.frontCount[slot]);
            } else {
                // These two tests may both apply to one edge in different slots, but not to one
                // point: the first needs a height above 0.3 m, the second one within 0.2 m of the
                // floor.
                if (f >= -p.maxRecessDepth && dz > 0.3 && dz < 1.8) countUp(w.recessCount[slot]);
                if (f < -0.3 && std::abs(dz) < 0.2) countUp(w.behindCount[slot]);
            }
        }
    });

    // Gaps are searched in bins a0 up to but not including top, which ends at least 12 cm below
    // the ceiling unless bLow is higher. With H = 2.5 and 50 bins, top is 47.
    const int a0 = std::min(int(p.bandStart / binH), nbins - 1), bLow = a0 + 1;
    const int top = std::max(bLow, int((H - 0.12) / binH));
    for (std::size_t e = 0; e < profiles.size(); ++e) {
        const WallProfile& w = profiles[e];
        const std::size_t n = std::size_t(w.slotCount);
        // Slot classes: 0 wall, 1 door-height gap with wall above, 2 window gap, 3 door-height gap
        // reaching up to the ceiling, 4 closed door, 5 no points in the plane at all.
        std::vector<int> cls(n, 0);
        std::vector<float> bottom(n, 0), gapTop(n, 0);
        for (std::size_t sl = 0; sl < n; ++sl) {
            const std::uint64_t bits = w.heightBits[sl];
            if (!bits) {
                cls[sl] = 5;
                continue;
            }
            // The range check comes first because shifting a 64-bit word by 64 or more is
            // undefined.
            auto bit = [&](std::uint64_t word, int k) { return k >= 0 && k < 64 && (word >> k & 1u); };
            std::uint64_t filled = bits;
            // Clears bins with both neighbours empty, so a stray point does not cut a gap in two.
            // Testing the untouched bits keeps one removal from causing the next.
            for (int k = bLow; k <= top - 2; ++k)
                if (bit(bits, k) && !bit(bits, k - 1) && !bit(bits, k + 1)) filled &= ~(1ull << k);
            int bestStart = -1, bestLen = 0;
            for (int k = a0; k < top;) {
                if (bit(filled, k)) {
                    ++k;
                    continue;
                }
                int j = k;
                while (j < top && !bit(filled, j)) ++j;
                // The strict comparison keeps the lowest of equally long gaps.
                if (j - k > bestLen) bestLen = j - k, bestStart = k;
                k = j;
            }
            // Filled over the whole band: plain wall, unless the points lie on average behind the
            // plane by a leaf's recess and there is wall above 2 m, which makes it a closed door.
            if (bestStart < 0) {
                const double mean = w.midCount[sl] ? w.offsetSum[sl] / w.midCount[sl] : 0;
                cls[sl] = (w.midCount[sl] >= 3 && mean >= -p.maxRecessDepth && mean <= -p.minRecessDepth && w.highCount[sl] >= 2) ? 4 : 0;
                continue;
            }
            const double lo = bestStart * binH, hi = (bestStart + bestLen) * binH, height = bestLen * binH;
            if (w.recessCount[sl] >= 3 && w.highCount[sl] >= 2 && lo <= p.bandStart + 0.12) {
                cls[sl] = 4;  // a leaf behind the plane's tolerance, wall above: a closed door, not a gap
                continue;
            }
            bottom[sl] = float(lo), gapTop[sl] = float(hi);
            if (lo <= p.bandStart + 0.12 && height >= p.minDoorHeight) {
                // hi is compared with a margin of 20 cm because the search stops short of the
                // ceiling. With H = 2.5 the highest hi is 47 * 0.05 = 2.35, which still passes the
                // limit of 2.3.
                cls[sl] = floor + hi >= r.ceilingHeight - 0.2 ? 3 : 1;
                continue;
            }
            // A window needs wall beneath it: at least 40 percent of the bins from a0 up to the
            // sill must be filled, so 4 of 10.
            int c = 0, set = 0;
            for (int k = a0; k < bestStart; ++k) ++c, set += bit(filled, k);
            if (lo >= p.minSillHeight && lo <= p.maxSillHeight && height >= p.minWindowHeight && c >= 1 && 10 * set >= 4 * c)
                cls[sl] = 2;
            else
                cls[sl] = 0, bottom[sl] = gapTop[sl] = 0;
        }

        std::vector<std::uint8_t> used(n, 0);
        std::vector<RoomOpening> found;
        // The order sets the priority: slots taken by an accepted opening are marked used and
        // cannot start or extend one of a later kind.
        for (int kind = 0; kind < 3; ++kind) {  // doors, windows, closed doors
            auto matches = [&](std::size_t sl) {
                const int c = cls[sl];
                return kind == 0 ? (c == 1 || c == 3 || c == 5) : kind == 1 ? c == 2 : c == 4;
            };
            for (std::size_t b = 0; b < n; ++b) {
                if (!matches(b) || used[b]) continue;
                std::size_t d = b, misses = 0;
                // Bridges up to four slots of another class (10 cm) inside a run. The fifth in a
                // row ends it, and d stays on the last matching slot, so trailing misses are not
                // included.
                for (std::size_t k = b + 1; k < n && !used[k]; ++k) {
                    if (matches(k)) d = k, misses = 0;
                    else if (++misses >= 5) break;
                }
                const std::size_t c = d + 1 - b;
                std::size_t gapSlots = 0, noLintel = 0, front = 0, behind = 0, high = 0;
                std::vector<double> bottoms, tops;
                for (std::size_t k = b; k <= d; ++k) {
                    if (cls[k] >= 1 && cls[k] <= 4) ++gapSlots, bottoms.push_back(bottom[k]), tops.push_back(gapTop[k]);
                    noLintel += cls[k] == 3;
                    front += w.frontCount[k] >= 3;
                    behind += w.behindCount[k] >= 3;
                    high += w.highCount[k] >= 2;
                }
                RoomOpening o;
                o.edge = std::int32_t(e);
                o.start = kSlot * double(b);
                // The last slot may reach past the end of the edge, so the opening is cut to the
                // edge's length.
                o.end = std::min(kSlot * double(d + 1), w.length);
                o.floorSeen = 5 * behind >= c;
                const double width = kSlot * double(c);
                // Points in front of the plane in 35 percent or more of the slots mean something
                // stands before the wall, and the gap may only be its shadow.
                const bool furniture = 100 * front >= 35 * c;
                bool sized = false;
                // Slots without points match a door run but are not gap slots; at least half the
                // run must be classed gaps, so an unscanned stretch alone does not become a door.
                if (kind == 0 && width >= p.minDoorWidth && width <= p.maxDoorWidth && 2 * gapSlots >= c) {
                    sized = true;
                    // Kind 2 needs more than half of the gap slots to reach the ceiling: 6 of 10
                    // do, 5 of 10 leave kind 0.
                    o.kind = gapSlots < 2 * noLintel ? 2 : 0;
                    o.bottom = 0;
                    o.top = tops.empty() ? p.minDoorHeight : median(tops);
                } else if (kind == 1 && width >= p.minWindowWidth && width <= p.maxWindowWidth) {
                    sized = true;
                    o.kind = 1;
                    o.bottom = bottoms.empty() ? p.minSillHeight : median(bottoms);
                    o.top = tops.empty() ? o.bottom + p.minWindowHeight : median(tops);
                } else if (kind == 2 && width >= 0.6 && width <= 1.3 && 2 * high >= c) {
                    sized = true;
                    o.kind = 3, o.bottom = 0, o.top = 2.05;
                }
                // A vetoed run is counted but its slots stay unused, so a later kind may still
                // claim them.
                if (sized && furniture) ++r.vetoedGaps;
                if (sized && !furniture) {
                    found.push_back(o);
                    std::fill(used.begin() + long(b), used.begin() + long(b + c), 1);
                }
                // Continues after the run whether or not it was accepted, so its tail is not tried
                // again as a shorter opening.
                b = d;
            }
        }
        // Openings were found kind by kind, but the cursor below needs them in order along the
        // edge to draw the wall pieces between them.
        std::stable_sort(found.begin(), found.end(), [](const RoomOpening& x, const RoomOpening& y) { return x.start < y.start; });

        // Here out is measured away from the room, against the normal.
        auto at = [&](double t, double out) {
            return std::make_pair(w.x0 + t * w.dx - out * w.nx, w.y0 + t * w.dy - out * w.ny);
        };
        auto line = [&](std::vector<RoomSegment>& to, double t0, double o0, double t1, double o1) {
            const auto a = at(t0, o0), b = at(t1, o1);
            to.push_back({a.first, a.second, b.first, b.second});
        };
        double cursor = 0;
        for (const RoomOpening& o : found) {
            // Pieces of 1 cm or less are not drawn.
            if (o.start > cursor + 0.01) line(r.wallLines, cursor, 0, o.start, 0);
            if (o.kind == 1) {
                line(r.windowLines, o.start, 0, o.end, 0);
                line(r.windowLines, o.start, 0.05, o.end, 0.05);
                line(r.windowLines, o.start, 0, o.start, 0.05);
                line(r.windowLines, o.end, 0, o.end, 0.05);
            } else {
                line(r.doorLines, o.start, 0, o.end, 0);
                line(r.doorLines, o.start, 0, o.start, 0.1);
                line(r.doorLines, o.end, 0, o.end, 0.1);
            }
            cursor = o.end;
            r.openings.push_back(o);
        }
        if (w.length > cursor + 0.01) line(r.wallLines, cursor, 0, w.length, 0);
    }
}

}  // namespace zelt::roomplan
