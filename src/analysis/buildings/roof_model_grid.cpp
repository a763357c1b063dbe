/*
 * Builds the grid from which a roof model is traced: footprint cells take labels from the coarse
 * block grid, gaps are filled, thin or small patches give way to their neighbours, and faces with
 * similar planes are joined. The steps share state: label holds a face index or a negative mark,
 * planes is indexed by label, and measured marks cells whose heights may count towards their
 * face's plane. After the first growth the inside is one 4-connected piece without unlabelled
 * cells, and the later steps keep it so.
 */
#include "analysis/buildings/roof_model_grid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace zelt::buildings {

namespace {

constexpr std::int32_t kStepX[4] = {1, -1, 0, 0};
constexpr std::int32_t kStepY[4] = {0, 0, 1, -1};

double dot3(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

// Marks the cells whose centre lies inside the rings by even-odd crossings along each row, so a
// courtyard becomes a hole whichever way its ring runs.
void rasterize(ModelGrid& g, const std::vector<Ring>& rings)
{
    g.label.assign(std::size_t(g.columns) * g.rows, kOutsideCell);
    std::vector<double> cuts;
    for (std::int32_t j = 0; j < g.rows; ++j) {
        const double y = (j + g.j0 + 0.5) * g.c;
        cuts.clear();
        for (const Ring& ring : rings)
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const Point2 p = ring[k], q = ring[(k + 1) % ring.size()];
                // Half-open test: a ring point exactly on the row is treated alike by both of its
                // edges, so cuts come in pairs, and a horizontal edge is skipped before it could
                // divide by zero.
                if ((p[1] > y) == (q[1] > y)) continue;
                cuts.push_back(p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1]));
            }
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) {
            // Cells whose centres lie between two cuts: with c = 0.5, i0 = 0 and cuts at 1.1 and
            // 2.6, ceil(1.7) = 2 and floor(4.7) = 4, so the centres 1.25 to 2.25 are marked.
            const auto from = std::max<std::int64_t>(0, std::int64_t(std::ceil(cuts[k] / g.c - 0.5)) - g.i0);
            const auto to = std::min<std::int64_t>(g.columns - 1, std::int64_t(std::floor(cuts[k + 1] / g.c - 0.5)) - g.i0);
            for (std::int64_t i = from; i <= to; ++i) g.label[g.index(std::int32_t(i), j)] = kUnlabelled;
        }
    }
}

// Keeps the largest 4-connected piece of inside cells; false when there is none.
bool keepLargestPiece(ModelGrid& g)
{
    std::vector<std::int32_t> piece(g.label.size(), -1);
    std::vector<std::int32_t> queue;
    std::int32_t pieces = 0, best = -1;
    std::size_t bestSize = 0;
    for (std::int32_t s = 0; s < std::int32_t(g.label.size()); ++s) {
        if (g.label[s] != kUnlabelled || piece[s] >= 0) continue;
        queue.assign(1, s);
        piece[s] = pieces;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::int32_t i = queue[q] % g.columns, j = queue[q] / g.columns;
            for (int d = 0; d < 4; ++d) {
                const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
                if (x < 0 || y < 0 || x >= g.columns || y >= g.rows) continue;
                const std::int32_t k = g.index(x, y);
                if (g.label[k] != kUnlabelled || piece[k] >= 0) continue;
                piece[k] = pieces;
                queue.push_back(k);
            }
        }
        if (queue.size() > bestSize) {
            bestSize = queue.size();
            best = pieces;
        }
        ++pieces;
    }
    if (best < 0) return false;
    // Dropping the other pieces leaves a single outer outline, without which pairOutlineLoops
    // would refuse the graph.
    for (std::size_t k = 0; k < g.label.size(); ++k)
        if (g.label[k] == kUnlabelled && piece[k] != best) g.label[k] = kOutsideCell;
    return true;
}

// Morphological opening of the labels with a square of 2e + 1 cells: two passes erode along rows
// and columns, two more grow back. With openingWidth 1 and c = 0.25, e is 2, so cells that lie in
// no 5 by 5 square of their own label are cleared and refilled from the cells that remain.
void openLabels(ModelGrid& g, double openingWidth)
{
    const auto e = std::int32_t(std::clamp<long>(std::lround(openingWidth * 0.5 / g.c), 0, 12));
    if (e <= 0) return;
    const std::size_t size = g.label.size();
    auto holds = [&](std::int32_t i, std::int32_t j, std::int32_t L) {
        return i >= 0 && j >= 0 && i < g.columns && j < g.rows && g.label[g.index(i, j)] == L;
    };
    std::vector<std::uint8_t> rowEroded(size, 0), eroded(size, 0), rowGrown(size, 0), kept(size, 0);
    for (std::int32_t j = 0; j < g.rows; ++j)
        for (std::int32_t i = 0; i < g.columns; ++i) {
            const std::int32_t L = g.label[g.index(i, j)];
            if (L < 0) continue;
            bool all = true;
            for (std::int32_t k = -e; k <= e && all; ++k) all = holds(i + k, j, L);
            rowEroded[g.index(i, j)] = all;
        }
    for (std::int32_t j = 0; j < g.rows; ++j)
        for (std::int32_t i = 0; i < g.columns; ++i) {
            const std::int32_t L = g.label[g.index(i, j)];
            if (L < 0) continue;
            bool all = true;
            for (std::int32_t k = -e; k <= e && all; ++k) all = holds(i, j + k, L) && rowEroded[g.index(i, j + k)];
            eroded[g.index(i, j)] = all;
        }
    for (std::int32_t j = 0; j < g.rows; ++j)
        for (std::int32_t i = 0; i < g.columns; ++i) {
            const std::int32_t L = g.label[g.index(i, j)];
            if (L < 0) continue;
            bool some = false;
            for (std::int32_t k = -e; k <= e && !some; ++k) some = holds(i + k, j, L) && eroded[g.index(i + k, j)];
            rowGrown[g.index(i, j)] = some;
        }
    std::vector<std::int32_t> queue;
    for (std::int32_t j = 0; j < g.rows; ++j)
        for (std::int32_t i = 0; i < g.columns; ++i) {
            const std::int32_t L = g.label[g.index(i, j)];
            if (L < 0) continue;
            bool some = false;
            for (std::int32_t k = -e; k <= e && !some; ++k) some = holds(i, j + k, L) && rowGrown[g.index(i, j + k)];
            kept[g.index(i, j)] = some;
            if (some) queue.push_back(g.index(i, j));
        }
    // If no label survived there would be nothing to regrow from, so the labels stay as they were.
    if (queue.empty()) return;
    for (std::size_t k = 0; k < size; ++k)
        if (g.label[k] >= 0 && !kept[k]) {
            g.label[k] = kUnlabelled;
            // The cell may regrow with another face's label, so its height must no longer count
            // towards a plane.
            g.measured[k] = 0;
        }
    g.growLabels(std::move(queue));
}

// Labels renumbered in the order they first occur; each takes its old plane.
void compactLabels(ModelGrid& g)
{
    // label and planes must change together, since a label is an index into planes; a plane that
    // no cell uses any more is dropped.
    std::vector<std::int32_t> renumber(g.planes.size(), -1);
    std::vector<Plane> planes;
    for (std::int32_t& L : g.label) {
        if (L < 0) continue;
        if (renumber[L] < 0) {
            renumber[L] = std::int32_t(planes.size());
            planes.push_back(g.planes[L]);
        }
        L = renumber[L];
    }
    g.planes = std::move(planes);
}

// Collects per face the heights that mergeFaces tests with. Height and position come from the
// coarse cell, so a coarse cell counts once for each measured fine cell in it: with n = 2, up to
// four times.
void sumPlanes(ModelGrid& g, double planeTol)
{
    const RoofGridView& v = *g.view;
    g.sums.assign(g.planes.size(), {});
    for (std::int32_t k = 0; k < std::int32_t(g.label.size()); ++k) {
        const std::int32_t L = g.label[k];
        if (L < 0 || !g.measured[k]) continue;
        const std::int32_t rc = g.coarseCellOf(k);
        if (rc < 0 || std::isnan(v.heights[rc])) continue;
        const double h = v.heights[rc];
        const double x = (rc % v.columns + 0.5) * v.cell, y = (rc / v.columns + 0.5) * v.cell;
        if (std::abs(h - planeHeight(g.planes[L], x, y)) <= 2 * planeTol) g.sums[L].add(x, y, h);
    }
}

std::int32_t findRoot(std::vector<std::int32_t>& parent, std::int32_t x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// Joins one pair of faces per round, the one with the lowest cost, then counts the borders again,
// since a merge changes which faces touch and what their planes are. The grid's labels stay as
// they are until the end; until then the roots in parent stand for them.
void mergeFaces(ModelGrid& g, const BuildingParams& params)
{
    const std::size_t faces = g.planes.size();
    std::vector<std::int32_t> parent(faces);
    for (std::size_t f = 0; f < faces; ++f) parent[f] = std::int32_t(f);
    const double cosMerge = std::cos(params.mergeAngle * std::numbers::pi / 180);
    int merges = 0;
    for (; merges < 1000; ++merges) {
        std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> pairs;
        for (std::int32_t j = 0; j < g.rows; ++j)
            for (std::int32_t i = 0; i < g.columns; ++i) {
                const std::int32_t L = g.label[g.index(i, j)];
                if (L < 0) continue;
                const std::int32_t r = findRoot(parent, L);
                auto look = [&](std::int32_t x, std::int32_t y) {
                    if (x >= g.columns || y >= g.rows) return;
                    const std::int32_t M = g.label[g.index(x, y)];
                    if (M < 0) return;
                    const std::int32_t s = findRoot(parent, M);
                    if (s != r) ++pairs[{std::min(r, s), std::max(r, s)}];
                };
                look(i + 1, j);
                look(i, j + 1);
            }
        bool found = false;
        double bestCost = params.mergeCost;
        std::int32_t bestSmall = -1, bestLarge = -1;
        PlaneSums bestSums;
        Plane bestPlane{};
        for (const auto& [pair, count] : pairs) {
            const auto [small, large] = pair;
            // A pair needs a shared border of length 1 or more; with c = 0.25 that is 4 cell
            // edges.
            if (double(count) * g.c < 1.0) continue;
            if (g.sums[small].n < 20 || g.sums[large].n < 20) continue;
            if (dot3(planeNormal(g.planes[small]), planeNormal(g.planes[large])) < cosMerge) continue;
            PlaneSums merged = g.sums[small];
            merged += g.sums[large];
            Plane plane{};
            if (!merged.fit(plane)) continue;
            // The cost is the larger rise in rms error when either face swaps its own plane for
            // the merged one, so a good fit on a big face cannot hide a bad one on a small face.
            const double cost = std::max(g.sums[large].rms(plane) - g.sums[large].rms(g.planes[large]),
                                         g.sums[small].rms(plane) - g.sums[small].rms(g.planes[small]));
            if (cost < bestCost) {
                found = true;
                bestCost = cost;
                bestSmall = small;
                bestLarge = large;
                bestSums = merged;
                bestPlane = plane;
            }
        }
        if (!found) break;
        parent[bestLarge] = bestSmall;
        g.sums[bestSmall] = bestSums;
        g.planes[bestSmall] = bestPlane;
    }
    if (merges == 0) return;
    for (std::int32_t& L : g.label)
        if (L >= 0) L = findRoot(parent, L);
}

}  // namespace

std::int32_t ModelGrid::coarseCellOf(std::int32_t cell) const
{
    const std::int32_t gi = i0 + cell % columns, gj = j0 + cell / columns;
    // Tested before dividing, as integer division rounds towards zero: with n = 2, gi = -1 would
    // land in column 0.
    if (gi < 0 || gj < 0) return -1;
    const std::int32_t col = gi / n, row = gj / n;
    if (col >= view->columns || row >= view->rows) return -1;
    return row * view->columns + col;
}

// Breadth-first from the queued cells, so an unlabelled cell takes the label of the seed that
// reaches it in the fewest steps; on a tie the seed earlier in the queue wins. Outside cells are
// not entered, and measured is left to the caller.
void ModelGrid::growLabels(std::vector<std::int32_t> queue)
{
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::int32_t k = queue[q], i = k % columns, j = k / columns;
        for (int d = 0; d < 4; ++d) {
            const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
            if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
            const std::int32_t m = index(x, y);
            if (label[m] != kUnlabelled) continue;
            label[m] = label[k];
            queue.push_back(m);
        }
    }
}

void ModelGrid::labelRegions()
{
    region.assign(label.size(), -1);
    regionCells.clear();
    for (std::int32_t s = 0; s < std::int32_t(label.size()); ++s) {
        if (label[s] < 0 || region[s] >= 0) continue;
        const auto id = std::int32_t(regionCells.size());
        std::vector<std::int32_t> cells{s};
        region[s] = id;
        for (std::size_t q = 0; q < cells.size(); ++q) {
            const std::int32_t k = cells[q], i = k % columns, j = k / columns;
            for (int d = 0; d < 4; ++d) {
                const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
                if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
                const std::int32_t m = index(x, y);
                if (label[m] != label[s] || region[m] >= 0) continue;
                region[m] = id;
                cells.push_back(m);
            }
        }
        regionCells.push_back(std::move(cells));
    }
}

// Gives a region under the minimum area to the neighbouring label with which it shares the most
// cell edges, the lowest label on a tie. Relabelling changes how patches connect, so the regions
// are rebuilt and tested again, for at most eight rounds.
void ModelGrid::absorbSmallRegions(double minRegionArea)
{
    for (int round = 0; round < 8; ++round) {
        labelRegions();
        if (regionCells.empty()) return;
        bool changed = false;
        for (const auto& cells : regionCells) {
            if (double(cells.size()) * c * c >= minRegionArea) continue;
            const std::int32_t own = label[cells[0]];
            std::map<std::int32_t, std::uint64_t> counts;
            for (std::int32_t k : cells) {
                const std::int32_t i = k % columns, j = k / columns;
                for (int d = 0; d < 4; ++d) {
                    const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
                    if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
                    const std::int32_t L = label[index(x, y)];
                    if (L >= 0 && L != own) ++counts[L];
                }
            }
            // A region without a neighbour of another label, such as a building with one face,
            // stays however small it is.
            if (counts.empty()) continue;
            std::int32_t winner = counts.begin()->first;
            for (const auto& [L, count] : counts)
                if (count > counts[winner]) winner = L;
            for (std::int32_t k : cells) {
                label[k] = winner;
                measured[k] = 0;
            }
            changed = true;
        }
        if (!changed) return;
    }
}

ModelGridOutcome buildModelGrid(const RoofGridView& view, const std::vector<Ring>& rings, double fallbackHeight,
                                const BuildingParams& params, ModelGrid& g, double& z0)
{
    z0 = fallbackHeight;
    g = {};
    g.view = &view;
    // Splits a coarse cell into n by n fine ones, with n from 1 to 4: a cell of 0.5 with bldCell
    // 0.25 gives n = 2 and c = 0.25.
    g.n = std::int32_t(std::clamp<long>(std::lround(view.cell / std::max(params.bldCell, 0.05)), 1, 4));
    g.c = view.cell / g.n;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Point2& p : rings[0]) {
        minX = std::min(minX, p[0]);
        minY = std::min(minY, p[1]);
        maxX = std::max(maxX, p[0]);
        maxY = std::max(maxY, p[1]);
    }
    // Room for the outline plus two cells on each side, so that its boundary stays clear of the
    // grid's border: with c = 0.5, x from 1.1 to 9.3 gives 19 - 2 + 4 = 21 columns, starting at i0
    // = 0.
    const double W = std::ceil(maxX / g.c) - std::floor(minX / g.c) + 4;
    const double H = std::ceil(maxY / g.c) - std::floor(minY / g.c) + 4;
    // The negated form makes NaN fail too, and the size is tested in double before the casts to 32
    // bits below.
    if (!(W > 2) || !(H > 2) || W * H > 3e7) return ModelGridOutcome::FlatAtFallback;
    g.i0 = std::int32_t(std::floor(minX / g.c)) - 2;
    g.j0 = std::int32_t(std::floor(minY / g.c)) - 2;
    g.columns = std::int32_t(W);
    g.rows = std::int32_t(H);
    rasterize(g, rings);
    if (!keepLargestPiece(g)) return ModelGridOutcome::FlatAtFallback;

    std::vector<float> heights;
    for (std::int32_t k = 0; k < std::int32_t(g.label.size()); ++k) {
        if (g.label[k] != kUnlabelled) continue;
        const std::int32_t rc = g.coarseCellOf(k);
        if (rc >= 0 && !std::isnan(view.heights[rc])) heights.push_back(view.heights[rc]);
    }
    if (!heights.empty()) {
        // Upper median: of 3, 4, 6 and 9 it takes 6.
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        z0 = heights[heights.size() / 2];
    }

    g.measured.assign(g.label.size(), 0);
    g.planes = view.planes;
    std::vector<std::int32_t> queue;
    for (std::int32_t k = 0; k < std::int32_t(g.label.size()); ++k) {
        if (g.label[k] != kUnlabelled) continue;
        const std::int32_t rc = g.coarseCellOf(k);
        if (rc < 0) continue;
        const std::int32_t L = view.labels[rc];
        if (L < 0 || L >= std::int32_t(view.planes.size())) continue;
        g.label[k] = L;
        g.measured[k] = 1;
        queue.push_back(k);
    }
    if (queue.empty()) return ModelGridOutcome::FlatAtMedian;
    g.growLabels(std::move(queue));
    openLabels(g, params.openingWidth);
    compactLabels(g);
    g.absorbSmallRegions(params.minRegionArea);
    // Comes after the small regions are absorbed, as that clears measured for the cells that
    // changed face.
    sumPlanes(g, params.bldPlaneTol);
    mergeFaces(g, params);
    g.absorbSmallRegions(params.minRegionArea);
    // The last absorbing round may have relabelled cells after the regions were listed, and
    // buildRoofGraph needs regions that match the final labels.
    g.labelRegions();
    return ModelGridOutcome::Cleaned;
}

}  // namespace zelt::buildings
