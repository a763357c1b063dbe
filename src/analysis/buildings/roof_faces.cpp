/*
 * Divides a block's roof into planar faces by growing regions over a height grid. Points are
 * reduced to one height per cell, each cell gets a plane fitted to its neighbourhood, and faces
 * grow from the flattest cells outwards. Remaining cells inside the block then take a neighbour's
 * face, and a majority filter smooths the borders. The grid carries all intermediate layers, so
 * the steps must run in that order. A label of 0 or more is an index into the list of planes, and
 * -1 means no face.
 */
#include "analysis/buildings/roof_faces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelt::buildings {

namespace {

constexpr std::int32_t kStepX[4] = {1, -1, 0, 0};
constexpr std::int32_t kStepY[4] = {0, 0, 1, -1};
// Marks a cell without a usable local plane. The value is so large that the cell fails the seed
// limit and is judged by height alone during growth.
constexpr float kNoFit = 1e30f;

double dot3(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

// Works in two passes over the points, since the highest value of a cell must be known before the
// mean of the points near it can be taken. Heights 10.0, 9.9 and 7.0 in one cell give 9.95: the
// lowest is more than 0.25 under the top and is ignored.
void topHeights(RoofGrid& g, const std::vector<PointXYZ>& points)
{
    const std::size_t cells = std::size_t(g.nx) * g.ny;
    g.highest.assign(cells, -1e30f);
    g.top.assign(cells, std::numeric_limits<float>::quiet_NaN());
    auto cellOf = [&](const PointXYZ& p) -> std::int64_t {
        const double fi = std::floor((p[0] - g.x0) / g.r), fj = std::floor((p[1] - g.y0) / g.r);
        // Written as a negated condition so that NaN coordinates, for which every comparison is
        // false, are rejected before the conversion to integers.
        if (!(fi >= 0 && fj >= 0 && fi < g.nx && fj < g.ny)) return -1;
        const std::int32_t k = g.index(std::int32_t(fi), std::int32_t(fj));
        return g.inside[k] ? k : -1;
    };
    for (const PointXYZ& p : points) {
        const std::int64_t k = cellOf(p);
        if (k >= 0) g.highest[k] = std::max(g.highest[k], p[2]);
    }
    std::vector<double> sum(cells, 0);
    std::vector<std::uint32_t> count(cells, 0);
    for (const PointXYZ& p : points) {
        const std::int64_t k = cellOf(p);
        if (k < 0 || p[2] < g.highest[k] - 0.25f) continue;
        sum[k] += p[2];
        ++count[k];
    }
    // Cells without points keep NaN, which is how valid() recognises them.
    for (std::size_t k = 0; k < cells; ++k)
        if (count[k]) g.top[k] = float(sum[k] / count[k]);
}

void localPlanes(RoofGrid& g)
{
    const std::size_t cells = std::size_t(g.nx) * g.ny;
    g.local.assign(cells, Plane{0, 0, 0});
    g.fitError.assign(cells, kNoFit);
    for (std::int32_t j = 0; j < g.ny; ++j)
        for (std::int32_t i = 0; i < g.nx; ++i) {
            const std::int32_t k = g.index(i, j);
            if (!g.valid(k)) continue;
            PlaneSums sums;
            for (std::int32_t y = j - 1; y <= j + 1; ++y)
                for (std::int32_t x = i - 1; x <= i + 1; ++x) {
                    if (x < 0 || y < 0 || x >= g.nx || y >= g.ny || !g.valid(g.index(x, y))) continue;
                    const Point2 c = g.centre(g.index(x, y));
                    sums.add(c[0], c[1], g.top[g.index(x, y)]);
                }
            Plane plane{};
            // Fewer than five of the nine cells are too little support for a slope, so such a cell
            // keeps kNoFit and its zero plane.
            if (sums.n < 5 || !sums.fit(plane)) continue;
            g.local[k] = plane;
            double e = 0;
            int n = 0;
            for (std::int32_t y = j - 1; y <= j + 1; ++y)
                for (std::int32_t x = i - 1; x <= i + 1; ++x) {
                    if (x < 0 || y < 0 || x >= g.nx || y >= g.ny || !g.valid(g.index(x, y))) continue;
                    const Point2 c = g.centre(g.index(x, y));
                    const double d = g.top[g.index(x, y)] - planeHeight(plane, c[0], c[1]);
                    e += d * d;
                    ++n;
                }
            // Root mean square of the height differences over the same cells that were used for
            // the fit. It is both the seed order and the measure of how far the local normal can
            // be relied on.
            g.fitError[k] = float(std::sqrt(e / n));
        }
}

// Each face spreads through 4-connected neighbours from its seed, with the queue doubling as the
// list of its cells. Only faces that reach the minimum area add a plane, so a rejected attempt
// leaves its number to the next one.
void growFaces(RoofGrid& g, const BuildingParams& params, RoofFaces& faces)
{
    const double tol = params.bldPlaneTol;
    const double cosTol = std::cos(params.faceAngleTol * std::numbers::pi / 180);
    const std::size_t cells = std::size_t(g.nx) * g.ny;
    g.label.assign(cells, -1);
    g.dropped.assign(cells, 0);
    std::vector<std::int32_t> seeds;
    // Seeds must fit more tightly than the cells that join later, because the seed's local plane
    // is all a new face has to go by.
    for (std::int32_t k = 0; k < std::int32_t(cells); ++k)
        if (g.valid(k) && g.fitError[k] < 0.66 * tol) seeds.push_back(k);
    // Flattest cells first; the index breaks ties, so the order does not depend on the sort's
    // treatment of equal elements.
    std::sort(seeds.begin(), seeds.end(), [&](std::int32_t a, std::int32_t b) {
        return g.fitError[a] != g.fitError[b] ? g.fitError[a] < g.fitError[b] : a < b;
    });
    std::vector<std::int32_t> queue;
    for (std::int32_t seed : seeds) {
        // A cell from a rejected face is not tried as a seed again, but a later face may still
        // absorb it, since growth does not look at this flag.
        if (g.label[seed] >= 0 || g.dropped[seed]) continue;
        const auto face = std::int32_t(faces.planes.size());
        Plane P = g.local[seed];
        PlaneSums S;
        g.label[seed] = face;
        const Point2 sc = g.centre(seed);
        S.add(sc[0], sc[1], g.top[seed]);
        queue.assign(1, seed);
        std::size_t lastFit = 1;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::int32_t k = queue[q], i = k % g.nx, j = k / g.nx;
            for (int d = 0; d < 4; ++d) {
                const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
                if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
                const std::int32_t m = g.index(x, y);
                if (g.label[m] >= 0 || !g.valid(m)) continue;
                const Point2 c = g.centre(m);
                const double dz = std::abs(g.top[m] - planeHeight(P, c[0], c[1]));
                if (!(dz < tol)) continue;
                // A cell with a good local fit must also agree in slope, which stops a face at a
                // ridge where the heights still match. Elsewhere the local normal means little, so
                // the height must fit twice as closely: with tol = 0.2, within 0.1.
                const bool accepted = g.fitError[m] < tol ? dot3(planeNormal(P), planeNormal(g.local[m])) >= cosTol
                                                          : dz < 0.5 * tol;
                if (!accepted) continue;
                g.label[m] = face;
                S.add(c[0], c[1], g.top[m]);
                queue.push_back(m);
            }
            // Refitting whenever the face has doubled keeps the number of fits logarithmic while
            // the plane adapts early. After a fit at 6 cells the next one waits for at least 12.
            if (queue.size() >= 2 * lastFit && queue.size() >= 6) {
                Plane fitted{};
                if (S.fit(fitted)) P = fitted;
                lastFit = queue.size();
            }
        }
        // The area is the cell count times the cell area: 20 cells of size 0.5 cover 5 square
        // units. Labels are withdrawn here because this face number will be used again.
        if (params.bldMinFace > double(queue.size()) * g.r * g.r) {
            for (std::int32_t k : queue) {
                g.label[k] = -1;
                g.dropped[k] = 1;
            }
            continue;
        }
        // Takes in the cells that joined since the last refit; if the fit fails, the earlier plane
        // stays.
        Plane fitted{};
        if (S.fit(fitted)) P = fitted;
        faces.planes.push_back(P);
    }
}

// Spreads the labels one cell per pass into unlabelled cells inside the block. Reading from a copy
// of the previous pass keeps the result independent of the scan direction.
void fillLabels(RoofGrid& g, const RoofFaces& faces)
{
    std::vector<std::int32_t> before;
    for (int pass = 0; pass < 100000; ++pass) {
        before = g.label;
        bool changed = false;
        for (std::int32_t j = 0; j < g.ny; ++j)
            for (std::int32_t i = 0; i < g.nx; ++i) {
                const std::int32_t k = g.index(i, j);
                if (!g.inside[k] || before[k] >= 0) continue;
                const Point2 c = g.centre(k);
                std::int32_t best = -1;
                double bestDistance = 0;
                for (int d = 0; d < 4; ++d) {
                    const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
                    if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
                    const std::int32_t L = before[g.index(x, y)];
                    if (L < 0) continue;
                    // A cell without a height has no preference, so the distance is 0 for each
                    // neighbour and the first labelled one in step order wins. Otherwise the plane
                    // closest to the cell's height is chosen.
                    const double dist =
                        std::isnan(g.top[k]) ? 0.0 : std::abs(g.top[k] - planeHeight(faces.planes[L], c[0], c[1]));
                    if (best < 0 || dist < bestDistance) {
                        best = L;
                        bestDistance = dist;
                    }
                }
                if (best >= 0) {
                    g.label[k] = best;
                    changed = true;
                }
            }
        // Ends as soon as a pass fills nothing, which leaves -1 on cells that no labelled cell can
        // reach.
        if (!changed) break;
    }
}

void smoothLabels(RoofGrid& g)
{
    std::vector<std::int32_t> before;
    std::vector<std::pair<std::int32_t, int>> counts;
    for (int pass = 0; pass < 2; ++pass) {
        before = g.label;
        for (std::int32_t j = 0; j < g.ny; ++j)
            for (std::int32_t i = 0; i < g.nx; ++i) {
                const std::int32_t k = g.index(i, j);
                // Beyond this point the cell itself is counted, so counts is not empty and winner
                // can be dereferenced.
                if (before[k] < 0) continue;
                counts.clear();
                for (std::int32_t y = j - 1; y <= j + 1; ++y)
                    for (std::int32_t x = i - 1; x <= i + 1; ++x) {
                        if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
                        const std::int32_t L = before[g.index(x, y)];
                        if (L < 0) continue;
                        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == L; });
                        if (it == counts.end())
                            counts.push_back({L, 1});
                        else
                            ++it->second;
                    }
                auto winner = counts.begin();
                for (auto it = counts.begin(); it != counts.end(); ++it)
                    if (it->second > winner->second) winner = it;
                // Five of the nine cells is a strict majority, so ties cannot change a label. At
                // the grid's edge or beside unlabelled cells five votes are still required.
                if (winner->first != before[k] && winner->second >= 5) g.label[k] = winner->first;
            }
    }
}

}  // namespace

bool RoofGrid::valid(std::int32_t cell) const
{
    return inside[cell] && !std::isnan(top[cell]);
}

RoofFacesOutcome findRoofFaces(const BuildingBlock& block, const std::vector<PointXYZ>& points,
                               const BuildingParams& params, BuildingStats& stats, RoofGrid& g, RoofFaces& faces)
{
    g = {};
    faces = {};
    g.r = std::clamp(params.bldRoofCell, 0.1, 5.0);
    // Snaps the origin to a multiple of the cell size and adds a margin of one cell. With r = 0.5
    // and minX = 10.3 the origin is 9.5, so blocks using the same cell size share one raster.
    g.x0 = std::floor(block.minX / g.r) * g.r - g.r;
    g.y0 = std::floor(block.minY / g.r) * g.r - g.r;
    const double nx = std::ceil((block.maxX - g.x0) / g.r) + 2, ny = std::ceil((block.maxY - g.y0) / g.r) + 2;
    // Checked in floating point before the conversion to 32-bit integers; the negated form also
    // turns away NaN.
    if (!(nx * ny <= 40000000.0)) return RoofFacesOutcome::TooLarge;
    g.nx = std::int32_t(nx);
    g.ny = std::int32_t(ny);
    std::vector<Ring> rings{block.outer};
    // Outer ring and courtyards go into one even-odd fill, so courtyard cells stay outside the
    // mask.
    rings.insert(rings.end(), block.courtyards.begin(), block.courtyards.end());
    rasterizeRings(rings, g.x0, g.y0, g.r, g.nx, g.ny, g.inside);
    topHeights(g, points);
    localPlanes(g);
    growFaces(g, params, faces);

    std::vector<float> tops;
    for (std::int32_t k = 0; k < g.nx * g.ny; ++k)
        if (g.valid(k)) tops.push_back(g.top[k]);
    // Set before the check for faces, so a block without any face still gets a median height when
    // it has valid cells. For an even count this is the upper of the two middle values.
    if (!tops.empty()) {
        std::nth_element(tops.begin(), tops.begin() + tops.size() / 2, tops.end());
        faces.medianTop = tops[tops.size() / 2];
    }
    if (faces.planes.empty()) return RoofFacesOutcome::NoFace;
    stats.roofFaces += faces.planes.size();
    fillLabels(g, faces);
    smoothLabels(g);

    // Centroids are taken after filling and smoothing, so they describe the final labels. A face
    // that lost all its cells to smoothing keeps its plane and index, with its centroid at the
    // origin.
    std::vector<double> sx(faces.planes.size(), 0), sy(faces.planes.size(), 0);
    std::vector<std::uint64_t> n(faces.planes.size(), 0);
    for (std::int32_t k = 0; k < g.nx * g.ny; ++k) {
        if (g.label[k] < 0) continue;
        const Point2 c = g.centre(k);
        sx[g.label[k]] += c[0];
        sy[g.label[k]] += c[1];
        ++n[g.label[k]];
    }
    faces.centroids.assign(faces.planes.size(), Point2{0.0, 0.0});
    for (std::size_t f = 0; f < faces.planes.size(); ++f)
        if (n[f]) faces.centroids[f] = {sx[f] / double(n[f]), sy[f] / double(n[f])};
    return RoofFacesOutcome::Found;
}

RoofGridView roofGridView(const RoofGrid& grid, const RoofFaces& faces)
{
    // The labels index the planes, so grid and faces must come from the same findRoofFaces call.
    RoofGridView view;
    view.x0 = grid.x0;
    view.y0 = grid.y0;
    view.cell = grid.r;
    view.columns = grid.nx;
    view.rows = grid.ny;
    view.labels = grid.label;
    view.heights = grid.top;
    view.planes = faces.planes;
    return view;
}

}  // namespace zelt::buildings
