/*
 * Turns one block's roof faces into houses with footprints and courtyards. Boundaries between
 * faces are measured first, faces are joined into houses through a parent array, and the house
 * numbers are then smoothed on the roof grid and carried over to a grid laid over the block. A
 * block with a single house is outlined whole; otherwise the block's outline is cut with extended
 * walls, then with walls left unextended, and if both fail each house is outlined from its own
 * cells. Boundary coordinates are local to the roof grid, while the house grid and the footprints
 * use the block's coordinates.
 */
#include "analysis/buildings/house_split.h"

#include "analysis/buildings/grid_occupancy.h"
#include "analysis/buildings/house_cut.h"
#include "analysis/buildings/snap_footprints.h"
#include "analysis/buildings/trace_blocks.h"

#include <algorithm>
#include <cmath>

namespace zelt::buildings {

namespace {

// Side neighbours only: without diagonals the fill in labelHouseGrid does not leak between cells
// that touch just at a corner.
constexpr std::int32_t kStepX[4] = {1, -1, 0, 0};
constexpr std::int32_t kStepY[4] = {0, 0, 1, -1};

// Compares each cell with its right and upper neighbour only, so a cell edge between two faces is
// recorded once, not from both sides.
FaceBoundaries findBoundaries(const RoofGrid& g, const RoofFaces& faces, double stepHeight)
{
    FaceBoundaries out;
    auto record = [&](std::int32_t p, std::int32_t q, Point2 a, Point2 b) {
        // Ordering the pair puts both orders of the same two faces into one entry.
        FaceBoundary& f = out[{std::min(p, q), std::max(p, q)}];
        const Point2 m{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
        ++f.count;
        // The planes are evaluated in the grid's local coordinates, without g.x0 and g.y0, to
        // match how the edges are built.
        f.heightDifferences.push_back(std::abs(planeHeight(faces.planes[std::min(p, q)], m[0], m[1]) -
                                               planeHeight(faces.planes[std::max(p, q)], m[0], m[1])));
        f.midpoints.push_back(m);
        f.segments.push_back({a[0], a[1], b[0], b[1]});
    };
    for (std::int32_t j = 0; j < g.ny; ++j)
        for (std::int32_t i = 0; i < g.nx; ++i) {
            const std::int32_t L = g.label[g.index(i, j)];
            if (L < 0) continue;
            if (i + 1 < g.nx) {
                const std::int32_t R = g.label[g.index(i + 1, j)];
                // With g.r = 0.5, cell (3, 2) and its right neighbour share the edge from (2, 1)
                // to (2, 1.5).
                if (R >= 0 && R != L) record(L, R, {(i + 1) * g.r, j * g.r}, {(i + 1) * g.r, (j + 1) * g.r});
            }
            if (j + 1 < g.ny) {
                const std::int32_t U = g.label[g.index(i, j + 1)];
                if (U >= 0 && U != L) record(L, U, {i * g.r, (j + 1) * g.r}, {(i + 1) * g.r, (j + 1) * g.r});
            }
        }
    for (auto& [key, b] : out) {
        // Working on a copy keeps heightDifferences matched index by index with midpoints and
        // segments.
        std::vector<double> d = b.heightDifferences;
        // The median ignores a few stray edges: differences of 0.1, 0.2 and 3 give 0.2, which is
        // no step at a step height of 0.5. A median equal to the step height is no step either.
        b.step = quantile(d, 0.5) > stepHeight;
    }
    return out;
}

// Points visited entries at their grandparent while climbing, which shortens later lookups. It
// writes to parent but leaves every root as it was.
std::int32_t findRoot(std::vector<std::int32_t>& parent, std::int32_t x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// Faces into houses: joined across every boundary that is no step (all of them without splitting), then houses
// smaller than the smallest building joined to the neighbour they share the longest border with.
std::vector<std::int32_t> groupFaces(const RoofGrid& g, std::size_t faceCount, const FaceBoundaries& boundaries,
                                     const BuildingParams& params)
{
    std::vector<std::int32_t> parent(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) parent[f] = std::int32_t(f);
    for (const auto& [key, b] : boundaries) {
        // When splitting, a join also needs a border at least 1.0 long: at g.r = 0.25 four cell
        // edges are enough, three are not. Without splitting, faces that touch are joined, but a
        // face touching no other stays a house of its own.
        const bool join = !params.bldRoofSplit || (!b.step && double(b.count) * g.r >= 1.0);
        if (!join) continue;
        const std::int32_t lower = findRoot(parent, key.first), higher = findRoot(parent, key.second);
        if (lower != higher) parent[lower] = higher;
    }
    std::vector<std::uint64_t> cells(faceCount, 0);
    for (std::int32_t L : g.label)
        if (L >= 0) ++cells[L];
    // Each round joins at most one small house and starts again, because a join changes the areas,
    // the roots and the shared borders. A join removes one root, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<double> area(faceCount, 0);
        std::vector<std::int32_t> roots;
        for (std::size_t f = 0; f < faceCount; ++f) {
            const std::int32_t r = findRoot(parent, std::int32_t(f));
            area[r] += double(cells[f]) * g.r * g.r;
            if (r == std::int32_t(f)) roots.push_back(r);
        }
        if (roots.size() < 2) break;
        for (std::int32_t root : roots) {
            if (area[root] >= params.bldMinArea) continue;
            // Counts steps and short borders too, so a small house can be joined across a boundary
            // that kept it apart above.
            std::vector<std::uint64_t> shared(faceCount, 0);
            for (const auto& [key, b] : boundaries) {
                const std::int32_t p = findRoot(parent, key.first), q = findRoot(parent, key.second);
                if (p == root && q != root) shared[q] += b.count;
                if (q == root && p != root) shared[p] += b.count;
            }
            std::int32_t winner = -1;
            // The roots are in ascending order and the comparison is strict, so equal borders go
            // to the lowest root.
            for (std::int32_t r : roots)
                if (shared[r] > 0 && (winner < 0 || shared[r] > shared[winner])) winner = r;
            // A small house that touches no other house is kept.
            if (winner < 0) continue;
            parent[root] = winner;
            changed = true;
            break;
        }
    }
    // Entries may still point at faces that are not roots, so read the result through findRoot.
    return parent;
}

HouseGrid makeHouseGrid(const BuildingBlock& block, const BuildingParams& params)
{
    HouseGrid h;
    h.w = std::max(params.bldCell, 0.01);
    // The origin is a multiple of w, one cell outside the block: minX = 10.3 with w = 0.25 floors
    // to 10.25 and gives x0 = 10.
    h.x0 = std::floor(block.minX / h.w) * h.w - h.w;
    h.y0 = std::floor(block.minY / h.w) * h.w - h.w;
    h.columns = std::int32_t(std::ceil((block.maxX - h.x0) / h.w)) + 2;
    h.rows = std::int32_t(std::ceil((block.maxY - h.y0) / h.w)) + 2;
    std::vector<Ring> rings{block.outer};
    rings.insert(rings.end(), block.courtyards.begin(), block.courtyards.end());
    rasterizeRings(rings, h.x0, h.y0, h.w, h.columns, h.rows, h.inside);
    h.label.assign(h.inside.size(), -1);
    return h;
}

// House labels on the roof grid, smoothed by three passes of a 5 x 5 majority.
std::vector<std::int32_t> roofHouses(const RoofGrid& g, const std::vector<std::int32_t>& houseOfFace, std::int32_t houses)
{
    std::vector<std::int32_t> label(g.label.size(), -1);
    for (std::size_t k = 0; k < g.label.size(); ++k)
        if (g.label[k] >= 0) label[k] = houseOfFace[g.label[k]];
    std::vector<std::uint32_t> count(std::size_t(houses), 0);
    for (int pass = 0; pass < 3; ++pass) {
        // Reading from a copy makes a pass independent of the order in which cells are visited.
        const std::vector<std::int32_t> before = label;
        for (std::int32_t j = 0; j < g.ny; ++j)
            for (std::int32_t i = 0; i < g.nx; ++i) {
                const std::int32_t own = before[g.index(i, j)];
                if (own < 0) continue;
                std::fill(count.begin(), count.end(), 0);
                std::uint32_t n = 0;
                for (std::int32_t y = j - 2; y <= j + 2; ++y)
                    for (std::int32_t x = i - 2; x <= i + 2; ++x) {
                        if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
                        const std::int32_t h = before[g.index(x, y)];
                        if (h < 0) continue;
                        ++count[h];
                        ++n;
                    }
                std::int32_t winner = own;
                for (std::int32_t h = 0; h < houses; ++h)
                    if (count[h] > count[winner]) winner = h;
                // A cell changes only if another house holds more than half of the labelled cells
                // in its window: 13 of 25, or 5 of 9 in a grid corner. On a straight border a cell
                // sees 15 of its own and 10 others, and stays.
                if (winner != own && 2 * count[winner] > n) label[g.index(i, j)] = winner;
            }
    }
    return label;
}

void labelHouseGrid(HouseGrid& h, const RoofGrid& g, const std::vector<std::int32_t>& roofHouse)
{
    auto roofAt = [&](double x, double y) {
        const double fi = std::floor((x - g.x0) / g.r), fj = std::floor((y - g.y0) / g.r);
        // Tested as doubles before the conversion to integers; the negated form also rejects a
        // NaN.
        if (!(fi >= 0 && fj >= 0 && fi < g.nx && fj < g.ny)) return -1;
        return roofHouse[g.index(std::int32_t(fi), std::int32_t(fj))];
    };
    for (std::int32_t j = 0; j < h.rows; ++j)
        for (std::int32_t i = 0; i < h.columns; ++i) {
            const std::size_t k = std::size_t(j) * h.columns + i;
            if (!h.inside[k]) continue;
            const double cx = h.x0 + (i + 0.5) * h.w, cy = h.y0 + (j + 0.5) * h.w;
            std::int32_t house = roofAt(cx, cy);
            // A cell whose centre has no house looks up to three roof cells around it, in growing
            // squares, and takes the first hit in scan order.
            for (int d = 1; d <= 3 && house < 0; ++d)
                for (int dy = -d; dy <= d && house < 0; ++dy)
                    for (int dx = -d; dx <= d && house < 0; ++dx) house = roofAt(cx + dx * g.r, cy + dy * g.r);
            h.label[k] = house;
        }
    // The cells still empty are filled breadth first from all labelled cells at once, so each
    // takes the house fewest side steps away within the block. A part with no labelled cell keeps
    // -1.
    std::vector<std::int32_t> queue;
    for (std::int32_t k = 0; k < std::int32_t(h.label.size()); ++k)
        if (h.label[k] >= 0) queue.push_back(k);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::int32_t k = queue[q], i = k % h.columns, j = k / h.columns;
        for (int d = 0; d < 4; ++d) {
            const std::int32_t x = i + kStepX[d], y = j + kStepY[d];
            if (x < 0 || y < 0 || x >= h.columns || y >= h.rows) continue;
            const std::int32_t m = y * h.columns + x;
            if (!h.inside[m] || h.label[m] >= 0) continue;
            h.label[m] = h.label[k];
            queue.push_back(m);
        }
    }
}

double ringDirection(const Ring& ring, const BuildingParams& params)
{
    return mainDirection(ring, simplifyRing(ring, params.bldSimplify));
}

}  // namespace

// The ring needs at least one point. For a clockwise hole the left side is the building around it,
// so the probe finds the hole's owner. From (0, 0) to (4, 0) with d = 0.02 it returns (2, 0.005).
Point2 probeBesideEdge(const Ring& ring, double d)
{
    const Point2 a = ring[0], b = ring[1 % ring.size()];
    // The lower bound avoids a division by zero when the first two points coincide.
    const double L = std::max(std::hypot(b[0] - a[0], b[1] - a[1]), 1e-12);
    return {a[0] + (b[0] - a[0]) / 2 - (b[1] - a[1]) / L * d / 4, a[1] + (b[1] - a[1]) / 2 + (b[0] - a[0]) / L * d / 4};
}

BlockHouses houseFootprints(const RoofGrid& g, const RoofFaces& faces, const BuildingBlock& block,
                            const BuildingParams& params, BuildingStats& stats)
{
    BlockHouses out;
    const std::size_t faceCount = faces.planes.size();
    out.boundaries = findBoundaries(g, faces, params.bldStepHeight);
    std::vector<std::int32_t> parent = groupFaces(g, faceCount, out.boundaries, params);

    std::vector<std::int32_t> houseOfRoot(faceCount, -1), houseOfFace(faceCount, -1);
    std::int32_t houses = 0;
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::int32_t r = findRoot(parent, std::int32_t(f));
        // Roots are renumbered without gaps in order of their first face, so house numbers can
        // index vectors.
        if (houseOfRoot[r] < 0) houseOfRoot[r] = houses++;
        houseOfFace[f] = houseOfRoot[r];
    }
    if (houses > 1) ++stats.blocksSplit;
    const double blockDirection = ringDirection(block.outer, params);
    if (houses <= 1) {
        outlineBlock(block, params, stats, out.footprints);
        return out;
    }

    HouseGrid grid = makeHouseGrid(block, params);
    labelHouseGrid(grid, g, roofHouses(g, houseOfFace, houses));
    // A house that ends up with no cells on the grid keeps the block's direction.
    std::vector<double> directions(std::size_t(houses), blockDirection);
    std::vector<std::vector<TracedRing>> traced(static_cast<std::size_t>(houses));
    for (std::int32_t h = 0; h < houses; ++h) {
        OccupancyGrid cells;
        for (std::int32_t j = 0; j < grid.rows; ++j)
            for (std::int32_t i = 0; i < grid.columns; ++i)
                if (grid.label[std::size_t(j) * grid.columns + i] == h) cells.set(i, j);
        traced[h] = traceRings(cells, grid.x0, grid.y0, grid.w);
        const TracedRing* largest = nullptr;
        for (const TracedRing& ring : traced[h])
            if (ring.area > 0 && (!largest || ring.area > largest->area)) largest = &ring;
        if (largest) directions[h] = ringDirection(largest->points, params);
    }

    std::vector<Footprint> outline;
    // This outline is only material for the cut, so its counts go to scratch; addBuilding counts
    // the real footprints.
    BuildingStats scratch;
    outlineBlock(block, params, scratch, outline);
    std::vector<std::vector<Ring>> rings;
    if (!outline.empty()) {
        rings = splitBlockIntoHouses(outline, grid, houses, directions, params, true);
        if (rings.empty()) rings = splitBlockIntoHouses(outline, grid, houses, directions, params, false);
    }
    auto addBuilding = [&](Ring points) {
        Footprint f;
        f.points = std::move(points);
        // The size before the push is the building's own position, so a building owns itself.
        f.owner = std::int32_t(out.footprints.size());
        out.footprints.push_back(std::move(f));
        ++stats.footprints;
        return std::int32_t(out.footprints.size()) - 1;
    };
    auto addCourtyard = [&](Ring points, std::int32_t owner) {
        Footprint f;
        f.points = std::move(points);
        f.courtyard = true;
        f.owner = owner;
        out.footprints.push_back(std::move(f));
    };
    if (!rings.empty()) {
        for (std::int32_t h = 0; h < houses; ++h) {
            std::vector<std::int32_t> buildings;
            // Buildings come first, because a courtyard needs the position of the building that
            // holds it.
            for (const Ring& ring : rings[h])
                if (signedArea(ring) > 0) buildings.push_back(addBuilding(ring));
            for (const Ring& ring : rings[h]) {
                const double area = signedArea(ring);
                // A smaller hole is dropped, which leaves that area part of the building.
                if (area >= 0 || -area < params.bldMinCourt) continue;
                const Point2 probe = probeBesideEdge(ring, 0.02);
                std::int32_t owner = -1;
                for (std::int32_t b : buildings)
                    if (pointInRing(out.footprints[b].points, probe)) owner = b;
                if (owner >= 0) addCourtyard(ring, owner);
            }
        }
        out.cut = true;
    } else {
        for (std::int32_t h = 0; h < houses; ++h) {
            std::vector<std::int32_t> buildings;
            for (const TracedRing& ring : traced[h]) {
                // Drops the small pieces of a scattered house: with bldMinArea = 10, pieces under
                // 2.5 go.
                if (!(ring.area > 0 && ring.area >= 0.25 * params.bldMinArea)) continue;
                Ring points = outlineRing(ring.points, directions[h], params, &block);
                if (points.size() >= 3) buildings.push_back(addBuilding(std::move(points)));
            }
            for (const TracedRing& ring : traced[h]) {
                if (ring.area >= 0 || -ring.area < params.bldMinCourt) continue;
                const Point2 probe = probeBesideEdge(ring.points, grid.w);
                std::int32_t owner = -1;
                for (std::int32_t b : buildings)
                    if (pointInRing(out.footprints[b].points, probe)) owner = b;
                if (owner < 0) continue;
                Ring points = outlineRing(ring.points, directions[h], params, &block);
                if (points.size() >= 3) addCourtyard(std::move(points), owner);
            }
        }
        // Houses were straightened separately, each by its own direction, so walls they share may
        // no longer coincide.
        snapTouchingFootprints(out.footprints, params.touchSnapDistance);
    }
    // Changes points only; the list keeps its order, so owners still hold.
    for (Footprint& f : out.footprints) cleanRing(f.points);
    return out;
}

}  // namespace zelt::buildings
