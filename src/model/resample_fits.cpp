// The resampler's neighbourhood fits (Eigenvalue, Edges, Edges (robust), Adaptive), rim marking and the pull
// of samples onto detected edges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>

#include "core/joined_threads.h"
#include "model/resample_internal.h"
#include "render/point_neighbourhood.h"
#include "scene/polygon.h"

namespace zelt::resample {

namespace {

// Moves each sample onto a surface or a crease estimated from the accepted points around its cell.
// fitSamples splits the samples into ranges, and each thread runs one Fitter method over its own
// range: either the plane and crease fits or the adaptive disc fit. A fit gathers points from the
// neighbouring cells, derives a plane height or an edge position, and rewrites the sample, or
// leaves it alone when the evidence is too weak. mergeSamplesToEdges belongs after that, since it
// reads the edge and rim flags set by the fits and pulls nearby samples onto them.
struct Pca {
    glm::dvec3 centroid{0.0};
    // The code relies on ascending order: l[0] is the spread across the best plane and e[0] is
    // that plane's normal.
    double l[3] = {0, 0, 0};
    glm::dvec3 e[3];
    double sum() const { return l[0] + l[1] + l[2]; }
    // The share of the spread that lies across the plane: 0 for a perfect plane, at most 1/3 for a
    // shapeless cloud. Values 0.01, 0.49 and 0.5 give 0.01. Coincident points return 1, which
    // makes them count as not flat.
    double variation() const { return sum() > 1e-18 ? l[0] / sum() : 1.0; }
};

// Returns false for an empty list and leaves out untouched. The sums run in double because the
// squares of small offsets would lose digits in float.
bool pca(const std::vector<glm::vec3>& pts, Pca& out)
{
    if (pts.empty()) return false;
    glm::dvec3 c(0.0);
    for (const auto& q : pts) c += glm::dvec3(q);
    c /= double(pts.size());
    // The upper triangle of the covariance matrix in the order xx, xy, xz, yy, yz, zz, divided by
    // the number of points.
    std::array<double, 6> m{};
    for (const auto& q : pts) {
        const glm::dvec3 d = glm::dvec3(q) - c;
        m[0] += d.x * d.x, m[1] += d.x * d.y, m[2] += d.x * d.z, m[3] += d.y * d.y, m[4] += d.y * d.z, m[5] += d.z * d.z;
    }
    for (double& v : m) v /= double(pts.size());
    const SymmetricEigen eig = symmetricEigen3(m);
    out.centroid = c;
    for (int k = 0; k < 3; ++k) {
        out.l[k] = eig.values[std::size_t(k)];
        out.e[k] = {eig.vectors[std::size_t(k)][0], eig.vectors[std::size_t(k)][1], eig.vectors[std::size_t(k)][2]};
    }
    return true;
}

// Two planes, each as a point and a normal. m is the remaining spread across both planes, to be
// compared with the l[0] of a single plane; the wings hold each side's own variation.
struct Crease {
    glm::dvec3 p1, n1, p2, n2;
    double m = 0, wing1 = 1, wing2 = 1;
};

// Starts by cutting the points at the common centroid along d, then alternates between fitting a
// plane to each side and moving points to the nearer plane. Returns false, with out untouched, as
// soon as a side has fewer than four points.
bool splitIntoTwoPlanes(const std::vector<glm::vec3>& pts, const Pca& all, const glm::dvec3& d, Crease& out)
{
    std::vector<char> side(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) side[i] = glm::dot(glm::dvec3(pts[i]) - all.centroid, d) < 0 ? 1 : 0;
    std::vector<glm::vec3> a, b;
    Pca pa, pb;
    for (int fit = 1;; ++fit) {
        a.clear();
        b.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) (side[i] ? b : a).push_back(pts[i]);
        if (a.size() < 4 || b.size() < 4) return false;
        pca(a, pa);
        pca(b, pb);
        // The loop leaves after the sixth fit and before another reassignment, so a, b and the two
        // planes still belong together when the result is written.
        if (fit == 6) break;
        bool changed = false;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const glm::dvec3 q(pts[i]);
            // On a tie the point goes to the first side, so points equally far from both planes
            // can't swap back and forth.
            const char now = std::fabs(glm::dot(q - pb.centroid, pb.e[0])) < std::fabs(glm::dot(q - pa.centroid, pa.e[0])) ? 1 : 0;
            changed |= now != side[i];
            side[i] = now;
        }
        if (!changed) break;
    }
    out.p1 = pa.centroid, out.n1 = pa.e[0], out.p2 = pb.centroid, out.n2 = pb.e[0];
    // The mean is weighted by point count: 6 points with 0.01 and 3 points with 0.04 give (0.06 +
    // 0.12) / 9 = 0.02.
    out.m = (double(a.size()) * pa.l[0] + double(b.size()) * pb.l[0]) / double(pts.size());
    out.wing1 = pa.variation();
    out.wing2 = pb.variation();
    return true;
}

// Weighted plane h = a + b du + c dv with three solves and Tukey reweighting; false when the first solve fails.
bool robustPlaneHeight(const std::vector<glm::dvec3>& band, double floor, double& result)
{
    std::vector<double> w(band.size(), 1.0), r(band.size());
    bool solved = false;
    for (int solve = 0; solve < 3; ++solve) {
        // These are the sums of the weighted normal equations, a symmetric 3x3 system that the
        // lines below solve by Cramer's rule.
        double s00 = 0, s01 = 0, s02 = 0, s11 = 0, s12 = 0, s22 = 0, t0 = 0, t1 = 0, t2 = 0;
        for (std::size_t k = 0; k < band.size(); ++k) {
            const double du = band[k].x, dv = band[k].y, h = band[k].z, wk = w[k];
            s00 += wk, s01 += wk * du, s02 += wk * dv, s11 += wk * du * du, s12 += wk * du * dv, s22 += wk * dv * dv;
            t0 += wk * h, t1 += wk * du * h, t2 += wk * dv * h;
        }
        const double det = s00 * (s11 * s22 - s12 * s12) - s01 * (s01 * s22 - s12 * s02) + s02 * (s01 * s12 - s11 * s02);
        // The determinant vanishes when the weighted points lie on one line in plan. If that
        // happens after the first solve, the height of the previous solve stands and the function
        // still returns true.
        if (std::fabs(det) <= 1e-12) break;
        const double a = (t0 * (s11 * s22 - s12 * s12) - s01 * (t1 * s22 - s12 * t2) + s02 * (t1 * s12 - s11 * t2)) / det;
        const double b = (s00 * (t1 * s22 - s12 * t2) - t0 * (s01 * s22 - s12 * s02) + s02 * (s01 * t2 - t1 * s02)) / det;
        const double c = (s00 * (s11 * t2 - t1 * s12) - s01 * (s01 * t2 - t1 * s02) + t0 * (s01 * s12 - s11 * s02)) / det;
        // The offsets du and dv are measured from the cell centre, so the constant term a is the
        // plane's height right there.
        result = a;
        solved = true;
        if (solve == 2) break;
        for (std::size_t k = 0; k < band.size(); ++k) r[k] = std::fabs(band[k].z - (a + b * band[k].x + c * band[k].y));
        // The median is taken on a copy, because r must stay in the order of band for the weights
        // below.
        std::vector<double> copy = r;
        // The factor 1.4826 scales the median absolute residual to a standard deviation for
        // normally distributed noise.
        const double sigma = 1.4826 * medianOf(copy);
        for (std::size_t k = 0; k < band.size(); ++k) {
            // The floor keeps the scale above zero when more than half of the points fit exactly.
            // With a floor of 0.02 the cutoff is at least 4.685 * 0.02 = 0.0937; a residual at
            // half the cutoff has the weight 0.75 * 0.75 = 0.5625, and one at or beyond it has
            // none.
            const double u = r[k] / (4.685 * std::max(sigma, floor));
            w[k] = u < 1 ? (1 - u * u) * (1 - u * u) : 0.0;
        }
    }
    return solved;
}

// One instance is shared by all threads. Each thread writes just the samples of its own range and
// reads the cells and points of the run, so the counters are the only members that need to be
// atomic.
class Fitter {
public:
    Fitter(Run& run, std::vector<ResPoint>& out) : run_(run), out_(out) {}
    // Counts samples for the progress display, added in batches to keep the threads from
    // contending for it.
    std::atomic<std::uint64_t> processed{0};
    std::atomic<std::uint32_t> rims{0};
    // Counts completed ranges, not samples; runParallel compares it with the number of threads it
    // started.
    std::atomic<std::uint64_t> finished{0};

    void fitRange(std::size_t first, std::size_t last);
    void adaptiveRange(std::size_t first, std::size_t last);

private:
    Run& run_;
    std::vector<ResPoint>& out_;

    // The accepted points of the existing cells of the block around (i, j) with |di|, |dj| <= reach.
    void gather(std::int64_t i, std::int64_t j, int reach, std::vector<glm::vec3>& pts, int* empty,
                std::vector<glm::vec3>* own) const
    {
        // pts is cleared here, but own is appended to, so a caller that reuses own has to clear it
        // first.
        pts.clear();
        if (empty) *empty = 0;
        for (int di = -reach; di <= reach; ++di)
            for (int dj = -reach; dj <= reach; ++dj) {
                const std::int64_t c = run_.find(i + di, j + dj);
                const Cell* cell = c >= 0 ? &run_.cells[std::size_t(c)] : nullptr;
                // A neighbour counts as empty when it has no cell or a cell without accepted
                // points. The centre is excluded, so a reach of 1 gives 8 at most.
                if ((!cell || !cell->acceptedCount) && (di || dj) && empty) ++*empty;
                if (!cell) continue;
                for (std::uint32_t k = 0; k < cell->acceptedCount; ++k) {
                    const glm::vec3 q = run_.at(run_.points[run_.accepted[cell->acceptedStart + k]]);
                    pts.push_back(q);
                    if (own && !di && !dj) own->push_back(q);
                }
            }
    }
    bool placeOnPlane(ResPoint& r, const glm::dvec3& q, const glm::dvec3& m, double g, double minH, double maxH) const
    {
        const glm::dvec3 n(run_.f.n), c(run_.centre(r.cellI, r.cellJ));
        const double mn = glm::dot(m, n);
        // A plane whose normal is more than about 75 degrees away from the grid normal is refused:
        // the line through the cell centre would meet it at a far and unstable point.
        if (std::fabs(mn) < 0.25) return false;
        // t is the height at which the line through the cell centre along n meets the plane
        // through q with normal m.
        const double t = glm::dot(m, q - c) / mn;
        // An intersection more than three cells from the current height g is taken as a bad
        // extrapolation, and the sample is left as it is.
        if (std::fabs(t - g) > 3.0 * run_.s) return false;
        // The clamp keeps the sample within the heights actually present in the block.
        setPosition(r, glm::vec3(c + n * std::clamp(t, minH, maxH)));
        return true;
    }
    bool bandRefit(const ResPoint& r, const std::vector<glm::vec3>& pts, double centre, double& result) const
    {
        const glm::vec3 c = run_.centre(r.cellI, r.cellJ);
        std::vector<glm::dvec3> band;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const auto& q : pts) {
            const double h = run_.h(q);
            // Only points within two cells of the centre height take part, so a floor and a roof
            // above the same cell don't get averaged.
            if (std::fabs(h - centre) > 2.0 * run_.s) continue;
            band.push_back({glm::dot(q - c, run_.f.u), glm::dot(q - c, run_.f.v), h});
            lo = std::min(lo, h), hi = std::max(hi, h);
        }
        // Fewer than six points in the band, or a failed first solve, return false, and the caller
        // must not use result then.
        if (band.size() < 6 || !robustPlaneHeight(band, 0.02, result)) return false;
        result = std::clamp(result, lo, hi);
        return true;
    }
};

void Fitter::fitRange(std::size_t first, std::size_t last)
{
    const ResParams& p = run_.p;
    const bool robust = p.placeAt == kPlaceEdgesRobust;
    const bool edges = p.placeAt == kPlaceEdges || robust;
    const double s = run_.s;
    const glm::dvec3 n(run_.f.n);
    std::vector<glm::vec3> pts, own;
    std::uint64_t local = 0;
    std::uint32_t localRims = 0;
    const double total = double(out_.size());
    for (std::size_t idx = first; idx < last; ++idx) {
        // The shared counter, the cancel test and the report are touched once per 1024 samples.
        // The rest of the range is added after the loop.
        if (++local % 1024 == 0) {
            processed += 1024;
            if (run_.cancelled()) break;
            run_.report(0.85f + 0.1f * float(double(processed.load()) / total));
        }
        ResPoint& r = out_[idx];
        int empty = 0;
        own.clear();
        gather(r.cellI, r.cellJ, 1, pts, &empty, &own);
        // Too many empty neighbours mark the border of a hole or of the data. A sample on a
        // straight border misses 3 of its 8 neighbours, so a sensitivity of 3 catches it. A rim
        // sample keeps its position and skips all fits.
        if (robust && p.detectHoles && empty >= p.rimSensitivity) {
            r.isRim = 1;
            if (!r.isTopEdge) ++localRims;
            continue;
        }
        if (pts.size() < 6) continue;
        Pca all;
        pca(pts, all);
        // If all points coincide there is no direction to fit, and the sample stays where it is.
        if (all.sum() <= 1e-18) continue;
        const double g = run_.h(positionOf(r));
        double minH = HUGE_VAL, maxH = -HUGE_VAL;
        for (const auto& q : pts) minH = std::min(minH, double(run_.h(q))), maxH = std::max(maxH, double(run_.h(q)));
        // With preserveVertical, the band is centred on the height stored for the sample's layer
        // instead of its present position.
        const double bandCentre = p.preserveVertical ? r.bandHeight : g;
        const bool planar = double(p.planarity) >= all.variation();
        const glm::dvec3 cellCentre(run_.centre(r.cellI, r.cellJ));
        // The fallback for when a single plane doesn't suit: a reweighted fit of the heights near
        // bandCentre. It changes r only if it succeeds.
        auto refit = [&] {
            double h;
            if (!bandRefit(r, pts, bandCentre, h)) return false;
            setPosition(r, glm::vec3(cellCentre + n * h));
            return true;
        };
        // This mode moves a sample if its block is flat enough and never looks for a crease.
        if (p.placeAt == kPlaceEigen) {
            if (planar) placeOnPlane(r, all.centroid, all.e[0], g, minH, maxH);
            continue;
        }
        if (robust && planar) {
            // If neither the plane nor the refit can place the sample, control goes on to the
            // crease search below.
            if (placeOnPlane(r, all.centroid, all.e[0], g, minH, maxH) || refit()) continue;
        }
        if (!edges) continue;
        // The crease search needs more support than a plane. With too few points, a flat block
        // still gets its plane and the rest stays unchanged.
        if (pts.size() < std::size_t(std::max(p.minNeighbours, 0))) {
            if (planar) placeOnPlane(r, all.centroid, all.e[0], g, minH, maxH);
            continue;
        }
        Crease best;
        bool have = false;
        // The split depends on where it starts, so each principal axis is tried as the first cut
        // and the result with the smallest remaining spread is kept.
        for (int k = 0; k < 3; ++k) {
            Crease c;
            if (splitIntoTwoPlanes(pts, all, all.e[k], c) && (!have || c.m < best.m)) best = c, have = true;
        }
        // A crease has to explain the points much better than one plane: with l[0] = 0.04 and m =
        // 0.004 the ratio is 0.1. Both wings must be flat, and the normals must differ enough. The
        // absolute value is needed because a fitted normal can point either way. For a minimum of
        // 30 degrees, a dot product above 0.866 is rejected.
        const bool accepted = have && all.l[0] > 1e-12 && best.m / all.l[0] <= p.creaseStrength &&
                              best.wing1 <= p.wingFlatness && best.wing2 <= p.wingFlatness &&
                              !(std::fabs(glm::dot(best.n1, best.n2)) > std::cos(double(p.minCreaseAngleDeg) * M_PI / 180.0));
        if (!accepted) {
            if (planar && placeOnPlane(r, all.centroid, all.e[0], g, minH, maxH)) continue;
            if (robust) refit();
            continue;
        }
        // The two planes meet along the cross product of their normals. Nearly parallel planes
        // give almost no length, and normalising that would be meaningless.
        glm::dvec3 d = glm::cross(best.n1, best.n2);
        if (glm::length(d) < 1e-9) continue;
        d = glm::normalize(d);
        // A point of the line: n1.x = n1.p1, n2.x = n2.p2, d.x = d.centroid (Cramer's rule).
        const glm::dvec3 rows[3] = {best.n1, best.n2, d};
        // Two planes alone fix a line, not a point. The third equation picks the point of the line
        // level with the centroid along d, which keeps the solution near the data.
        const double rhs[3] = {glm::dot(best.n1, best.p1), glm::dot(best.n2, best.p2), glm::dot(d, all.centroid)};
        auto det3 = [](const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c) { return glm::dot(a, glm::cross(b, c)); };
        // Cramer's rule replaces one column at a time by the right-hand side, so the rows are
        // turned into columns first.
        const glm::dvec3 c0(rows[0].x, rows[1].x, rows[2].x), c1(rows[0].y, rows[1].y, rows[2].y), c2(rows[0].z, rows[1].z, rows[2].z);
        const glm::dvec3 rv(rhs[0], rhs[1], rhs[2]);
        const double det = det3(c0, c1, c2);
        if (std::fabs(det) < 1e-9) continue;
        const glm::dvec3 x0(det3(rv, c1, c2) / det, det3(c0, rv, c2) / det, det3(c0, c1, rv) / det);
        glm::vec3 q, onVertical;
        // q is the point of the crease nearest to the vertical line through the cell centre; from
        // here on it is the candidate position.
        closestPointsOfLines(glm::vec3(x0), glm::vec3(d), glm::vec3(cellCentre), glm::vec3(n), q, onVertical);
        const glm::dvec3 qc = glm::dvec3(q) - cellCentre;
        const double hq = glm::dot(qc, n);
        // Removing the part along n leaves the sideways distance from the cell centre, which is
        // what creaseReach limits, in cells.
        const double planDistance = glm::length(qc - hq * n);
        if (planDistance > s * p.creaseReach || std::fabs(hq - g) > 3 * s) {
            // The crease is too far away to move the sample onto it, but its two planes are still
            // useful. The cell's own points decide which wing the sample belongs to; without such
            // points there is no basis for a choice.
            if (own.empty()) continue;
            double s1 = 0, s2 = 0;
            for (const auto& o : own) {
                s1 += std::fabs(glm::dot(glm::dvec3(o) - best.p1, best.n1));
                s2 += std::fabs(glm::dot(glm::dvec3(o) - best.p2, best.n2));
            }
            // When both sums are nearly equal, the points don't favour a wing: 0.9 against 1.0
            // gives 0.9, above 0.8, and the sample is left alone.
            if (std::max(s1, s2) > 1e-12 && std::min(s1, s2) / std::max(s1, s2) > 0.8) continue;
            if (s2 < s1) placeOnPlane(r, best.p2, best.n2, g, minH, maxH);
            else placeOnPlane(r, best.p1, best.n1, g, minH, maxH);
            continue;
        }
        const double hNow = run_.h(q);
        // The correction runs along n only, so the sample keeps its place over the crease in plan
        // while its height is brought into the block's range.
        setPosition(r, q + glm::vec3(n * (std::clamp(hNow, minH, maxH) - hNow)));
        r.isEdge = 1;
    }
    // Adds the samples since the last full batch of 1024.
    processed += local % 1024;
    rims += localRims;
    ++finished;
}

void Fitter::adaptiveRange(std::size_t first, std::size_t last)
{
    const double s = run_.s;
    const glm::dvec3 n(run_.f.n);
    std::vector<glm::vec3> block;
    std::vector<glm::dvec3> disc;
    for (std::size_t idx = first; idx < last; ++idx) {
        if (run_.cancelled()) break;
        ResPoint& r = out_[idx];
        const glm::vec3 c = run_.centre(r.cellI, r.cellJ);
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        // The neighbourhood grows from one ring to three and stops as soon as the disc holds 8
        // points, so dense areas keep fine detail and sparse ones still find support.
        for (int e = 1; e <= 3; ++e) {
            gather(r.cellI, r.cellJ, e, block, nullptr, nullptr);
            disc.clear();
            lo = HUGE_VAL, hi = -HUGE_VAL;
            // The half cell extends the radius to the outer side of the ring: 1.5 cells for e = 1.
            // The corners of the square block are cut off, which makes the support the same in
            // every direction.
            const double radius = (e + 0.5) * s;
            for (const auto& q : block) {
                const double du = glm::dot(q - c, run_.f.u), dv = glm::dot(q - c, run_.f.v);
                if (du * du + dv * dv > radius * radius) continue;
                const double h = run_.h(q);
                disc.push_back({du, dv, h});
                lo = std::min(lo, h), hi = std::max(hi, h);
            }
            if (disc.size() >= 8) break;
        }
        // After the widest disc, 6 or 7 points are still accepted; below that the sample is not
        // touched.
        if (disc.size() < 6) continue;
        const double g = run_.h(positionOf(r));
        // Starting at g means that a failed solve passes the test below with the old height,
        // limited to the range of the disc.
        double result = g;
        robustPlaneHeight(disc, 0.01, result);
        if (std::fabs(result - g) <= 3 * s) setPosition(r, glm::vec3(glm::dvec3(c) + n * std::clamp(result, lo, hi)));
    }
    ++finished;
}

// Splits n samples into contiguous ranges and returns after all of them are done. With poll set,
// the calling thread reports progress while it waits.
template <class Work>
void runParallel(Run& run, Fitter& fitter, std::size_t n, std::size_t divisor, bool poll, Work work)
{
    // Each thread must have at least divisor samples on average. With a divisor of 2048, 5000
    // samples allow two threads, while 4000 run on the calling thread.
    const std::size_t threads = std::min<std::size_t>(run.threads, n / divisor);
    if (threads < 2) {
        work(fitter, 0, n);
        return;
    }
    // Rounding up makes sure the ranges cover the tail: 10 samples on 4 threads give chunks of 3,
    // 3, 3 and 1.
    const std::size_t chunk = (n + threads - 1) / threads;
    JoinedThreads pool;
    for (std::size_t k = 0; k < threads; ++k) {
        const std::size_t a = k * chunk, b = std::min((k + 1) * chunk, n);
        if (a >= b) break;
        // The bounds are captured by value because they change with each turn of the loop. The
        // references stay valid since the threads are joined before this function returns.
        pool.start([&, a, b] { work(fitter, a, b); });
    }
    if (poll)
        while (fitter.finished.load() < pool.size() && !pool.failed()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            run.report(0.85f + 0.1f * float(double(fitter.processed.load()) / double(n)));
        }
    pool.joinAndRethrow();
}

}  // namespace

bool fitSamples(Run& run, std::vector<ResPoint>& out)
{
    Fitter fitter(run, out);
    const std::size_t n = out.size();
    if (run.p.placeAt == kPlaceAdaptive) {
        runParallel(run, fitter, n, 4096, false, [](Fitter& f, std::size_t a, std::size_t b) { f.adaptiveRange(a, b); });
        run.report(0.93f);
        return !run.cancelled();
    }
    runParallel(run, fitter, n, 2048, true, [](Fitter& f, std::size_t a, std::size_t b) { f.fitRange(a, b); });
    // After a cancelled run some samples are fitted and others are not, so the caller gets false
    // and the rim count is not published.
    if (run.cancelled()) return false;
    if (run.progress) run.progress->rimCells = fitter.rims.load();
    return true;
}

void mergeSamplesToEdges(Run& run, std::vector<ResPoint>& out)
{
    const ResParams& p = run.p;
    if (!p.mergeToEdges || p.mergeRadius <= 1e-4f || out.empty() || run.cancelled()) return;
    const double s = run.s;
    const double radius = double(p.mergeRadius) * s;
    // The search must cover the radius in whole cells: a mergeRadius of 1.5 needs a reach of 2.
    const int reach = std::max(1, int(std::ceil(radius / std::max(s, 1e-6))));
    auto isEdgeSample = [&](const ResPoint& r) { return r.isEdge || (r.isRim && p.detectHoles); };
    // The index is built before any sample is moved. Samples pulled later also get isEdge, but
    // they aren't in this map, so they never become targets and the pull can't spread from sample
    // to sample.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> edges;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (isEdgeSample(out[i])) edges[cellKey(out[i].cellI, out[i].cellJ)].push_back(std::uint32_t(i));
    if (edges.empty()) return;
    // Distances are compared in the grid plane without the height, so a sample can be drawn to an
    // edge well above or below it.
    auto plan = [&](const ResPoint& r) {
        const glm::vec3 d = positionOf(r) - run.f.o;
        return glm::dvec2(glm::dot(d, run.f.u), glm::dot(d, run.f.v));
    };
    std::unordered_map<std::uint32_t, std::int64_t> partner;
    for (const auto& [key, list] : edges)
        for (std::uint32_t a : list) {
            const ResPoint& ra = out[a];
            double best = HUGE_VAL;
            std::int64_t found = -1;
            for (int di = -2; di <= 2; ++di)
                for (int dj = -2; dj <= 2; ++dj) {
                    auto it = edges.find(cellKey(ra.cellI + di, ra.cellJ + dj));
                    if (it == edges.end()) continue;
                    for (std::uint32_t b : it->second) {
                        if (b == a) continue;
                        const glm::dvec2 d = plan(out[b]) - plan(ra);
                        const double d2 = glm::dot(d, d);
                        // Edge samples at the same place in plan are passed over, because a pair
                        // without distance gives no direction for the edge.
                        if (d2 > 1e-12 && d2 < best) best = d2, found = b;
                    }
                }
            // The partner is the nearest other edge sample within two cells, or -1 if there is
            // none. The relation need not be mutual.
            partner[a] = found;
        }
    std::uint32_t pulled = 0;
    for (ResPoint& r : out) {
        // Edge samples must stay put, since the others are aimed at their positions; limit and
        // top-edge samples are never moved either.
        if (isEdgeSample(r) || r.isLimit || r.isTopEdge) continue;
        const glm::dvec2 q = plan(r);
        // Starting at the squared radius and comparing with <= includes an edge sample exactly at
        // the radius.
        double best = radius * radius;
        std::int64_t found = -1;
        for (int di = -reach; di <= reach; ++di)
            for (int dj = -reach; dj <= reach; ++dj) {
                auto it = edges.find(cellKey(r.cellI + di, r.cellJ + dj));
                if (it == edges.end()) continue;
                for (std::uint32_t b : it->second) {
                    const glm::dvec2 d = plan(out[b]) - q;
                    const double d2 = glm::dot(d, d);
                    if (d2 <= best) best = d2, found = b;
                }
            }
        if (found < 0) continue;
        const glm::vec3 a = positionOf(out[std::size_t(found)]);
        const std::int64_t pb = partner[std::uint32_t(found)];
        glm::vec3 target = a;
        if (pb >= 0) {
            const glm::vec3 b = positionOf(out[std::size_t(pb)]), ab = b - a;
            const float len2 = glm::dot(ab, ab);
            // Projects the sample onto the segment between the edge sample and its partner, so
            // pulled samples spread along the edge instead of piling up on one point. With a = (0,
            // 0, 0), b = (2, 0, 0) and a sample at (0.5, 1, 0), the factor is 1 / 4 and the target
            // (0.5, 0, 0). The clamp stops at the two ends.
            if (len2 > 1e-12f) target = a + ab * std::clamp(glm::dot(positionOf(r) - a, ab) / len2, 0.0f, 1.0f);
        }
        setPosition(r, target);
        r.isEdge = 1;
        ++pulled;
    }
    if (run.progress) run.progress->pulledToEdge = pulled;
}

}  // namespace zelt::resample
