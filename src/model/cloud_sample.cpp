#include "model/cloud_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

namespace zelt::gen {

namespace {

// A cell coordinate for any double: far ones saturate, and a NaN lies far off like them.
std::int64_t saturatedCell(double c)
{
    constexpr double far = double(CloudSample::kFarCell);
    if (!(c < far)) return CloudSample::kFarCell;
    if (!(c > -far)) return -CloudSample::kFarCell;
    return std::int64_t(c);
}

// The cells from lo to hi on one axis (none when hi < lo).
struct CellRange {
    std::int64_t lo, hi;
    double count() const { return hi < lo ? 0.0 : double(hi - lo) + 1.0; }
};

CellRange intersect(const CellRange& a, const CellRange& b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// The cube of cells `reach` about c cut to the box's cells 0..top, on each axis; returns its cell count.
double clippedCube(const glm::i64vec3& c, std::int64_t reach, const glm::i64vec3& top, CellRange (&out)[3])
{
    double cube = 1.0;
    for (int a = 0; a < 3; ++a) {
        out[a] = intersect({c[a] - reach, c[a] + reach}, {0, top[a]});
        cube *= out[a].count();
    }
    return cube;
}

// What one step of a ray's march takes from its budget: the cells it looks at for the first time, and each of
// the cube's rows it walks through to find them (at least one, the step itself).
double rayStepCost(const CellRange (&now)[3], double cube, double overlap)
{
    return cube - overlap + std::max(now[0].count() * now[1].count(), 1.0);
}

// The cube reach of a ray of that radius: at least the cell it is in and its neighbours.
std::int64_t rayReach(double radius, double cellSize) { return std::max<std::int64_t>(1, CloudSample::cellReach(radius, cellSize)); }

}  // namespace

bool CellBudget::take(double cells)
{
    if (spent || !(cells <= left)) {
        spent = true;
        return false;
    }
    left -= cells;
    return true;
}

glm::i64vec3 CloudSample::cellOf(const glm::dvec3& p) const
{
    const glm::dvec3 c = glm::floor((p - lo) / cellSize);
    return glm::i64vec3(saturatedCell(c.x), saturatedCell(c.y), saturatedCell(c.z));
}

std::int64_t CloudSample::cellReach(double radius, double cellSize)
{
    const double cells = std::ceil(radius / cellSize);
    if (!(cells > 0.0)) return 0;
    return cells < double(kFarCell) ? std::int64_t(cells) : kFarCell;
}

std::uint64_t CloudSample::cellKey(const glm::i64vec3& c)
{
    constexpr std::uint64_t mask = (std::uint64_t(1) << 21) - 1;
    return ((std::uint64_t(c.x) & mask) << 42) | ((std::uint64_t(c.y) & mask) << 21) | (std::uint64_t(c.z) & mask);
}

const std::vector<std::uint32_t>* CloudSample::cell(const glm::i64vec3& c) const
{
    const auto it = cells.find(cellKey(c));
    return it == cells.end() ? nullptr : &it->second;
}

void CloudSample::build(const std::vector<glm::dvec3>& source, double size)
{
    points = source;
    cells.clear();
    cellSize = std::max(size, 0.001);
    lo = glm::dvec3(1e300);
    hi = glm::dvec3(-1e300);
    for (const glm::dvec3& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    for (std::size_t i = 0; i < points.size(); ++i) cells[cellKey(cellOf(points[i]))].push_back(std::uint32_t(i));
}

bool CloudSample::nearest(const glm::dvec3& p, double radius, glm::dvec3& out, CellBudget* budget) const
{
    if (points.empty()) return false;
    const glm::i64vec3 c = cellOf(p), top = cellOf(hi);
    // Only the box's cells hold points of their own: the shells short of the box and past its farthest cell
    // hold none, and a shell is looked at only where it crosses the box (in the same order).
    std::int64_t firstFilled = 0, lastFilled = 0;
    for (int a = 0; a < 3; ++a) {
        firstFilled = std::max({firstFilled, -c[a], c[a] - top[a]});
        lastFilled = std::max({lastFilled, std::abs(c[a]), std::abs(top[a] - c[a])});
    }
    const std::int64_t maxShell = std::min(cellReach(radius, cellSize), lastFilled);
    double best2 = radius * radius;
    bool found = false;
    double inShells = 0;  // the box's cells within the shells looked at so far
    for (std::int64_t s = firstFilled; s <= maxShell; ++s) {
        if (found && double(s - 1) * cellSize > std::sqrt(best2)) break;
        CellRange range[3];
        double within = 1.0;
        for (int a = 0; a < 3; ++a) {
            range[a] = intersect({c[a] - s, c[a] + s}, {0, top[a]});
            within *= range[a].count();
        }
        if (budget && !budget->take(within - inShells)) return false;
        inShells = within;
        const auto test = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            const std::vector<std::uint32_t>* list = cell({x, y, z});
            if (!list) return;
            for (std::uint32_t i : *list) {
                const glm::dvec3 d = points[i] - p;
                const double d2 = glm::dot(d, d);
                if (d2 < best2) {
                    best2 = d2;
                    out = points[i];
                    found = true;
                }
            }
        };
        for (std::int64_t x = range[0].lo; x <= range[0].hi; ++x)
            for (std::int64_t y = range[1].lo; y <= range[1].hi; ++y) {
                if (x == c.x - s || x == c.x + s || y == c.y - s || y == c.y + s) {
                    for (std::int64_t z = range[2].lo; z <= range[2].hi; ++z) test(x, y, z);
                    continue;
                }
                // A row inside the shell's x and y faces meets the shell at its two ends only.
                for (const std::int64_t z : {c.z - s, c.z + s})
                    if (z >= range[2].lo && z <= range[2].hi) test(x, y, z);
            }
    }
    return found;
}

bool CloudSample::rayHit(const glm::dvec3& origin, const glm::dvec3& direction, double tMin, double tMax,
                         double radius, double& outT, CellBudget* budget) const
{
    if (points.empty()) return false;
    const double length = glm::length(direction);
    if (!(length > 0.0)) return false;
    const glm::dvec3 u = direction / length;
    const double step = cellSize / 2.0;
    const std::int64_t reach = rayReach(radius, cellSize);
    if (tMin > tMax + step) return false;
    const glm::i64vec3 top = cellOf(hi);
    double best = 1e300;
    const auto test = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        const std::vector<std::uint32_t>* list = cell({x, y, z});
        if (!list) return;
        for (std::uint32_t i : *list) {
            const glm::dvec3 q = points[i] - origin;
            const double s = glm::dot(q, u);
            if (!(s > tMin && s < tMax && s < best)) continue;
            const glm::dvec3 off = q - u * s;
            if (glm::dot(off, off) <= radius * radius) best = s;
        }
    };
    // Each step looks at the cube about its cell, cut to the box's cells (no other cell holds a point of its
    // own). The cell only moves one way on each axis along the ray, so the cells that the cube before did not
    // hold were never looked at, and every other cell of the cube was: only those are.
    CellRange was[3] = {{0, -1}, {0, -1}, {0, -1}};
    for (double t = tMin; best >= t - step;) {
        const glm::i64vec3 c = cellOf(origin + u * t);
        CellRange now[3];
        const double cube = clippedCube(c, reach, top, now);
        double overlap = 1.0;
        for (int a = 0; a < 3; ++a) overlap *= intersect(now[a], was[a]).count();
        if (budget && !budget->take(rayStepCost(now, cube, overlap))) return false;
        for (std::int64_t x = now[0].lo; x <= now[0].hi; ++x) {
            const bool xSeen = x >= was[0].lo && x <= was[0].hi;
            for (std::int64_t y = now[1].lo; y <= now[1].hi; ++y) {
                if (!xSeen || y < was[1].lo || y > was[1].hi) {
                    for (std::int64_t z = now[2].lo; z <= now[2].hi; ++z) test(x, y, z);
                    continue;
                }
                for (std::int64_t z = now[2].lo; z <= std::min(now[2].hi, was[2].lo - 1); ++z) test(x, y, z);
                for (std::int64_t z = std::max(now[2].lo, was[2].hi + 1); z <= now[2].hi; ++z) test(x, y, z);
            }
        }
        std::copy(now, now + 3, was);
        t += step;
        if (t > tMax + step) break;
    }
    if (best > 1e299) return false;
    outT = best;
    return true;
}

double firstRayStepCells(const CloudSampleOutline& box, const glm::dvec3& p, double radius)
{
    if (box.empty) return 0.0;
    CloudSample grid;  // the box and the cells alone: where a sample of these bounds files its points
    grid.lo = box.lo;
    grid.hi = box.hi;
    grid.cellSize = std::max(box.cellSize, 0.001);
    CellRange cube[3];
    const double cells = clippedCube(grid.cellOf(p), rayReach(radius, grid.cellSize), grid.cellOf(grid.hi), cube);
    return rayStepCost(cube, cells, 0.0);
}

void CloudSample::gather(const glm::dvec3& p, double radius, std::vector<glm::dvec3>& out) const
{
    if (points.empty()) return;
    const glm::i64vec3 c = cellOf(p), top = cellOf(hi);
    const std::int64_t r = cellReach(radius, cellSize);
    CellRange range[3];
    for (int a = 0; a < 3; ++a) range[a] = intersect({c[a] - r, c[a] + r}, {0, top[a]});
    for (std::int64_t x = range[0].lo; x <= range[0].hi; ++x)
        for (std::int64_t y = range[1].lo; y <= range[1].hi; ++y)
            for (std::int64_t z = range[2].lo; z <= range[2].hi; ++z) {
                const std::vector<std::uint32_t>* list = cell({x, y, z});
                if (!list) continue;
                for (std::uint32_t i : *list)
                    if (glm::length(points[i] - p) <= radius) out.push_back(points[i]);
            }
}

}  // namespace zelt::gen
