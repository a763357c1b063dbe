/*
 * Smooths a traced shore line in up to three passes: chords across bulges under vegetation, then
 * curves over flagged vegetation runs, then curves over low-confidence runs. The chord pass also
 * writes the water grid, and curves are checked against that grid afterwards, so the passes cannot
 * be reordered freely. Per-segment lists must keep step with the vertices; each pass works on a
 * copy, for a ring turned to a suitable start, and replaces the line only if something changed.
 * Replaced segments get confidence -1, which keeps later passes from treating them as poor
 * measurements.
 */
#include "analysis/water_refine.h"

#include <algorithm>
#include <cmath>

namespace zelt::water {

namespace {

using Point3 = std::array<double, 3>;

double planLength(const Point3& a, const Point3& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

std::size_t segmentCount(const ShoreLine& line)
{
    const std::size_t v = line.points.size();
    return line.closed ? v : (v == 0 ? 0 : v - 1);
}

// A closed line's points from vertex `start` round to it again (n + 1 points), its per-segment lists turned
// with it; an open line as it is.
template <class Flag>
void rotatedCopy(const ShoreLine& line, std::size_t start, const std::vector<Flag>& flags, std::vector<Point3>& pts,
                 std::vector<float>& conf, std::vector<Flag>& fl)
{
    const std::size_t v = line.points.size(), n = segmentCount(line);
    pts.clear(), conf.clear(), fl.clear();
    if (!line.closed) {
        pts = line.points, conf = line.confidence, fl = flags;
        return;
    }
    // The start vertex appears at both ends, so segment k always joins pts[k] and pts[k + 1]. A
    // 4-vertex ring from start 2 gives 2, 3, 0, 1, 2. Whoever writes a ring back must drop the
    // last point again.
    for (std::size_t k = 0; k <= n; ++k) pts.push_back(line.points[(start + k) % v]);
    for (std::size_t k = 0; k < n; ++k) {
        conf.push_back(line.confidence[(start + k) % n]);
        fl.push_back(flags[(start + k) % n]);
    }
}

}  // namespace

// Visits cells whose centre lies inside the polygon by the even-odd rule, one grid row at a time.
// The polygon closes itself from last point to first and is clamped to the grid.
template <class Visit>
void PolygonCells::forEachInside(const std::vector<Point3>& polygon, Visit visit) const
{
    if (polygon.size() < 3 || rows <= 0 || columns <= 0) return;
    double ymin = 1e300, ymax = -1e300;
    for (const Point3& p : polygon) ymin = std::min(ymin, p[1]), ymax = std::max(ymax, p[1]);
    const int r0 = std::max(0, int(std::floor((ymin - y0) / c)));
    const int r1 = std::min(rows - 1, int(std::floor((ymax - y0) / c)));
    std::vector<double> crossings;
    const std::size_t n = polygon.size();
    for (int row = r0; row <= r1; ++row) {
        const double y = y0 + (row + 0.5) * c;
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const Point3& a = polygon[i];
            const Point3& b = polygon[(i + 1) % n];
            // The one-sided comparison counts a vertex lying exactly on the row once per edge
            // properly crossing it, and skips level edges, whose division would be by zero. A
            // closed polygon thus gives an even number of crossings.
            if ((a[1] > y) != (b[1] > y)) crossings.push_back(a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Turns crossings into cells by their centres: with x0 = 0 and c = 1, crossings at 1.2
            // and 4.6 give columns 1 to 4, centres 1.5 to 4.5.
            const int c0 = std::max(0, int(std::ceil((crossings[k] - x0) / c - 0.5)));
            const int c1 = std::min(columns - 1, int(std::floor((crossings[k + 1] - x0) / c - 0.5)));
            for (int col = c0; col <= c1; ++col) visit(std::size_t(row) * std::size_t(columns) + std::size_t(col));
        }
    }
}

// Adds to count without resetting it, so the caller starts it at zero.
void PolygonCells::countSet(const std::vector<Point3>& polygon, const std::vector<std::uint8_t>& layer,
                            std::uint64_t& count) const
{
    forEachInside(polygon, [&](std::size_t i) { count += layer[i] != 0 ? 1 : 0; });
}

// Sorts the polygon's dry cells into those that may become water and bad ones. Nothing is written
// to the run: the caller judges the share of bad cells first.
void PolygonCells::crownTakeIn(const std::vector<Point3>& polygon, const WaterRun& run, TakeIn& take) const
{
    forEachInside(polygon, [&](std::size_t i) {
        if (run.water[i]) return;
        ++take.counted;
        bool in = false;
        // Cells marked outside never qualify. Kind 2 needs ground more than the clearance above
        // the level, or a vegetation stand; kinds other than 1 and 2 need cover.
        if (run.outside[i]) in = false;
        else if (run.kind[i] == 1) in = true;
        else if (run.kind[i] == 2) in = run.ground[i] > take.level + take.clearance || run.vegStand[i];
        else in = run.cover[i] != 0;
        if (in) take.cells.push_back(i);
        else ++take.bad;
    });
}

// Walks the line once, replacing a stretch that bulges to the left of its chord by the chord, and
// turning the cells between into water. vegFlags is rewritten together with the line.
void straightenCrowns(WaterRun& run, ShoreLine& line, std::vector<std::uint8_t>& vegFlags)
{
    const Params& p = run.p;
    const std::size_t v = line.points.size(), n = segmentCount(line);
    // Written as !(x > 0) so that NaN switches the pass off as well as zero.
    if (v < 3 || !(p.chordDepth > 0) || !(p.chordMaxLen > 0) || line.confidence.size() != n || vegFlags.size() != n)
        return;
    // No chord can span the start vertex, so a ring starts at its first well-measured segment,
    // where a cut is least likely to be wanted; without one it starts at 0.
    std::size_t start = 0;
    if (line.closed)
        for (std::size_t k = 0; k < n; ++k)
            if (line.confidence[k] >= 0.8f) {
                start = k;
                break;
            }
    std::vector<Point3> pts;
    std::vector<float> conf;
    std::vector<std::uint8_t> flags;
    rotatedCopy(line, start, vegFlags, pts, conf, flags);
    const double c = run.cell, h = run.clearance();
    const double maxLen = p.chordMaxLen, depth = p.chordDepth;
    const PolygonCells scan{run.originY, run.cell, run.rows, run.originX, run.columns};

    std::vector<Point3> outPts{pts[0]};
    std::vector<float> outConf;
    std::vector<std::uint8_t> outFlags;
    std::uint64_t chords = 0;
    std::size_t l = 0;
    while (l < n) {
        std::vector<std::size_t> candidates;
        double path = 0;
        for (std::size_t j = l + 1; j <= n; ++j) {
            path += planLength(pts[j - 1], pts[j]);
            // Bounds the search: with a maximum chord of 60 m it follows at most 120 m of shore.
            if (path > 2 * maxLen) break;
            if (j < l + 2) continue;
            const double chord = planLength(pts[l], pts[j]);
            if (chord > maxLen || chord < 1e-6) continue;
            const double dx = pts[j][0] - pts[l][0], dy = pts[j][1] - pts[l][1];
            double deepest = 0;
            bool onWaterSide = true;
            for (std::size_t k = l + 1; k < j && onWaterSide; ++k) {
                // Signed distance from the chord, positive to its left: for a chord along +x, a
                // vertex 3 m higher in y gives 3. Up to half a cell to the right is tolerated as
                // raster noise.
                const double d = ((pts[k][1] - pts[l][1]) * dx - (pts[k][0] - pts[l][0]) * dy) / chord;
                if (d < -c / 2) onWaterSide = false;
                deepest = std::max(deepest, d);
            }
            if (onWaterSide && deepest >= 1 && deepest <= depth) candidates.push_back(j);
        }
        bool accepted = false;
        int tried = 0;
        // Candidates were found in ascending order, so going backwards tries the one farthest
        // along the shore first. At most 8 are tried per start vertex to limit the work.
        for (auto it = candidates.rbegin(); it != candidates.rend() && tried < 8 && !accepted; ++it, ++tried) {
            const std::size_t j = *it;
            const double level = std::max(pts[l][2], pts[j][2]);
            const double chord = planLength(pts[l], pts[j]);
            // Samples the chord at half-cell spacing without its ends: 10 m on 1 m cells gives m =
            // 20 and 19 samples, of which at most 3 may block. Samples off the grid do not block
            // but still count in the 19.
            const int m = std::max(2, int(std::ceil(chord / (c / 2))));
            int blocking = 0;
            for (int i = 1; i < m; ++i) {
                const double t = double(i) / m;
                int col, row;
                if (!run.cellOfPoint(pts[l][0] + (pts[j][0] - pts[l][0]) * t, pts[l][1] + (pts[j][1] - pts[l][1]) * t, &col, &row))
                    continue;
                const std::size_t cell = run.index(col, row);
                // Blocking means dry ground of kind 2 that is low enough for water and not in a
                // vegetation stand, so there is no crown to explain the bulge.
                if (!run.water[cell] && run.kind[cell] == 2 && run.ground[cell] <= level + h && !run.vegStand[cell]) ++blocking;
            }
            if (blocking > 0.2 * (m - 1)) continue;
            PolygonCells::TakeIn take;
            take.level = level, take.clearance = h;
            const std::vector<Point3> polygon(pts.begin() + std::ptrdiff_t(l), pts.begin() + std::ptrdiff_t(j) + 1);
            scan.crownTakeIn(polygon, run, take);
            // The fixed 2 keeps small bulges from failing on a single cell: of 30 counted cells 5
            // may be bad.
            if (double(take.bad) > 0.1 * double(take.counted) + 2) continue;
            // The grid changes only after both tests pass; later chords and the curve check then
            // see these cells as water.
            for (std::size_t cell : take.cells) {
                run.water[cell] = 1;
                run.underTrees[cell] = 1;
                run.level[cell] = float(level);
            }
            run.r.crownCells += take.cells.size();
            // One segment now stands for the whole stretch, so one confidence and one flag are
            // added; flag 0 keeps the chord out of the vegetation runs.
            outConf.push_back(-1.0f);
            outFlags.push_back(0);
            outPts.push_back(pts[j]);
            ++chords;
            l = j;
            accepted = true;
        }
        if (!accepted) {
            outConf.push_back(conf[l]);
            outFlags.push_back(flags[l]);
            outPts.push_back(pts[l + 1]);
            ++l;
        }
    }
    if (chords == 0) return;
    if (line.closed) outPts.pop_back();
    line.points = std::move(outPts);
    line.confidence = std::move(outConf);
    vegFlags = std::move(outFlags);
    run.r.crownChords += chords;
}

// Works on maximal runs of flagged segments. A run that is too long, refused, or at the end of an
// open line is copied unchanged; the line is replaced only when at least one curve was accepted.
std::uint64_t ShoreLine::interpolateRuns(const std::vector<std::uint8_t>& runFlags, double maxLength, double step,
                                         const CurveCheck& check)
{
    const std::size_t v = points.size(), n = segmentCount(*this);
    if (v <= 2 || confidence.size() != n || runFlags.size() != n) return 0;
    // Starting a ring on an unflagged segment means no run wraps round the seam, and that p - 1
    // below exists for every run.
    std::size_t start = n;
    for (std::size_t k = 0; k < n; ++k)
        if (!runFlags[k]) {
            start = k;
            break;
        }
    if (start == n) return 0;  // every segment flagged
    std::vector<Point3> pts;
    std::vector<float> conf;
    std::vector<std::uint8_t> flags;
    rotatedCopy(*this, start, runFlags, pts, conf, flags);

    std::vector<Point3> outPts{pts[0]};
    std::vector<float> outConf;
    std::uint64_t replaced = 0;
    auto copyAlong = [&](std::size_t from, std::size_t to) {  // segments from..to as they are
        for (std::size_t s = from; s <= to; ++s) {
            outConf.push_back(conf[s]);
            outPts.push_back(pts[s + 1]);
        }
    };
    for (std::size_t p = 0; p < n;) {
        if (!flags[p]) {
            copyAlong(p, p);
            ++p;
            continue;
        }
        std::size_t k = p;
        double path = planLength(pts[p], pts[p + 1]);
        while (k + 1 < n && flags[k + 1]) {
            ++k;
            path += planLength(pts[k], pts[k + 1]);
        }
        const bool atAnEnd = !closed && (p == 0 || k == n - 1);
        if (atAnEnd || path > maxLength) {
            copyAlong(p, k);
            p = k + 1;
            continue;
        }
        const Point3 S = pts[p], E = pts[k + 1], P = pts[p - 1];
        // A ring's run ending in the last segment has its end at the start vertex again, so the
        // next vertex is pts[1].
        const Point3 A = k + 2 < pts.size() ? pts[k + 2] : pts[1];
        const double J = planLength(S, E);
        // Direction of the neighbouring segment, scaled to the length of the gap so the curve's
        // bend fits it; a neighbour of almost no length gives a zero tangent.
        auto tangent = [J](const Point3& from, const Point3& to, double out[2]) {
            const double len = planLength(from, to);
            out[0] = out[1] = 0;
            if (len > 1e-9) out[0] = (to[0] - from[0]) / len * J, out[1] = (to[1] - from[1]) / len * J;
        };
        double T0[2], T1[2];
        tangent(P, S, T0);
        tangent(E, A, T1);
        // A 10 m gap with step 2 gives 5 pieces. The lower limit on step avoids dividing by zero,
        // and the clamp bounds the vertices added.
        const int q = std::clamp(int(std::ceil(J / std::max(step, 0.1))), 2, 400);
        std::vector<Point3> curve{S};
        for (int i = 1; i <= q; ++i) {
            // The end is copied rather than computed, so the curve meets the following shore
            // without a rounding gap.
            if (i == q) {
                curve.push_back(E);
                break;
            }
            const double t = double(i) / q, t2 = t * t, t3 = t2 * t;
            const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
            // Plan follows the Hermite curve, height runs straight. Halfway the weights are 0.5,
            // 0.125, 0.5 and -0.125.
            curve.push_back({h00 * S[0] + h10 * T0[0] + h01 * E[0] + h11 * T1[0],
                             h00 * S[1] + h10 * T0[1] + h01 * E[1] + h11 * T1[1], S[2] + (E[2] - S[2]) * t});
        }
        const std::vector<Point3> oldStretch(pts.begin() + std::ptrdiff_t(p), pts.begin() + std::ptrdiff_t(k) + 2);
        if (check && !check(oldStretch, curve)) {
            copyAlong(p, k);
            p = k + 1;
            continue;
        }
        for (int i = 1; i <= q; ++i) {
            outConf.push_back(-1.0f);
            outPts.push_back(curve[std::size_t(i)]);
        }
        ++replaced;
        p = k + 1;
    }
    if (replaced == 0) return 0;
    if (closed) outPts.pop_back();
    points = std::move(outPts);
    confidence = std::move(outConf);
    return replaced;
}

// The old stretch forward and the curve backward enclose what changes sides. Water cells in there
// may cover half a square metre per metre of gap: for 20 m and 0.5 m cells, 40 cells pass and 41
// fail.
bool curveKeepsWater(const WaterRun& run, const std::vector<Point3>& oldStretch, const std::vector<Point3>& curve)
{
    if (oldStretch.empty()) return true;
    std::vector<Point3> polygon = oldStretch;
    polygon.insert(polygon.end(), curve.rbegin(), curve.rend());
    const PolygonCells scan{run.originY, run.cell, run.rows, run.originX, run.columns};
    std::uint64_t count = 0;
    scan.countSet(polygon, run.water, count);
    const double chord = planLength(oldStretch.front(), oldStretch.back());
    return double(count) * run.cell * run.cell <= 0.5 * std::max(1.0, chord);
}

void refineShore(WaterRun& run, ShoreLine& line, std::vector<std::uint8_t>& vegFlags)
{
    const Params& p = run.p;
    const double step = std::max(2 * run.cell, 0.5);
    const CurveCheck check = [&run](const std::vector<Point3>& oldStretch, const std::vector<Point3>& curve) {
        return curveKeepsWater(run, oldStretch, curve);
    };
    // Must come first: it changes the segment count and brings vegFlags in line with it, and
    // interpolateRuns does nothing when the counts differ.
    straightenCrowns(run, line, vegFlags);
    if (run.classesInUse && p.vegStraight > 0) run.r.vegRuns += line.interpolateRuns(vegFlags, p.vegStraight, step, check);
    if (p.interp) {
        std::vector<std::uint8_t> low(line.confidence.size(), 0);
        // Built from the line as the earlier passes left it. The test for 0 or more leaves out
        // chords and curves, which carry -1.
        for (std::size_t i = 0; i < low.size(); ++i) low[i] = line.confidence[i] >= 0 && line.confidence[i] < 0.45f ? 1 : 0;
        run.r.lowConfRuns += line.interpolateRuns(low, p.interpLen, step, check);
    }
}

}  // namespace zelt::water
