/*
 * Indexes a triangle mesh by a uniform plan grid and measures volumes by sampling heights through
 * it. Building a model sorts its triangles into cells, a height lookup then tests only the cell
 * under the point, and the volume functions run such lookups over a raster at two spacings.
 * Lookups also record in the model whether it has several heights at one place, so that flag means
 * something only after sampling. The polygon area functions at the end stand apart and work on
 * flat x, y, z lists.
 */
#include "model/tin_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/refusal.h"
#include "model/mesh_exchange_text.h"

namespace zelt {

void TinModel::clear()
{
    points.clear();
    triangles.clear();
    cells.clear();
    columns = rows = 0;
    cellSize = 1.0;
    minX = maxX = minY = maxY = minZ = maxZ = 0;
    planArea = trueArea = 0;
    multiValued = false;
}

// The clamp puts the far edge in the last column: with minX 0, cell size 2 and 5 columns, x = 10
// gives 5 and becomes 4. Clamping before the cast also keeps huge values and NaN from an undefined
// conversion. Both build and zAt bin through here and rowOf, so they agree on the cell.
std::int32_t TinModel::columnOf(double x) const
{
    const double c = std::trunc((x - minX) / cellSize);
    return std::int32_t(std::clamp(std::isnan(c) ? 0.0 : c, 0.0, double(columns - 1)));
}

std::int32_t TinModel::rowOf(double y) const
{
    const double r = std::trunc((y - minY) / cellSize);
    return std::int32_t(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, double(rows - 1)));
}

// Clears first, so a refused input leaves an empty model, on which zAt finds nothing and
// surfaceVolume refuses to run.
bool TinModel::build(const std::vector<double>& pts, const std::vector<std::uint32_t>& tris, std::string* error)
{
    clear();
    if (pts.size() < 9 || tris.size() < 3) return refuse(error, "surface has no triangles");
    const std::size_t n = pts.size() / 3;
    for (std::uint32_t i : tris)
        if (i >= n) return refuse(error, "triangle index out of range");
    points.assign(pts.begin(), pts.begin() + std::ptrdiff_t(n * 3));
    triangles = tris;
    minX = maxX = points[0];
    minY = maxY = points[1];
    minZ = maxZ = points[2];
    for (std::size_t i = 1; i < n; ++i) {
        minX = std::min(minX, points[3 * i]), maxX = std::max(maxX, points[3 * i]);
        minY = std::min(minY, points[3 * i + 1]), maxY = std::max(maxY, points[3 * i + 1]);
        minZ = std::min(minZ, points[3 * i + 2]), maxZ = std::max(maxZ, points[3 * i + 2]);
    }
    const double w = std::max(maxX - minX, 1e-9), h = std::max(maxY - minY, 1e-9);
    const double t = double(std::max<std::size_t>(triangleCount(), 1));
    // Aims at about half as many cells as triangles: 20000 triangles over 100 by 100 give a cell
    // of 1 and 10000 cells.
    const double c = std::max(std::sqrt(2.0 * w * h / t), 1e-6);
    columns = std::int32_t(std::clamp(std::ceil(w / c), 1.0, 4096.0));
    rows = std::int32_t(std::clamp(std::ceil(h / c), 1.0, 4096.0));
    // Cells are square, and the larger quotient is taken so the grid still spans the box when a
    // count was rounded or capped.
    cellSize = std::max(w / columns, h / rows);
    cells.assign(std::size_t(columns) * std::size_t(rows), {});
    for (std::size_t k = 0; k < triangleCount(); ++k) {
        const double* a = &points[3 * triangles[3 * k]];
        const double* b = &points[3 * triangles[3 * k + 1]];
        const double* d = &points[3 * triangles[3 * k + 2]];
        const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const double vx = d[0] - a[0], vy = d[1] - a[1], vz = d[2] - a[2];
        // The cross product's length is twice the true area, and its z part alone twice the plan
        // area.
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        planArea += 0.5 * std::fabs(cz);
        trueArea += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
        const std::int32_t c0 = columnOf(std::min({a[0], b[0], d[0]})), c1 = columnOf(std::max({a[0], b[0], d[0]}));
        const std::int32_t r0 = rowOf(std::min({a[1], b[1], d[1]})), r1 = rowOf(std::max({a[1], b[1], d[1]}));
        // A triangle is listed in every cell its bounding box touches, which is why a lookup can
        // make do with one cell.
        for (std::int32_t r = r0; r <= r1; ++r)
            for (std::int32_t col = c0; col <= c1; ++col)
                cells[std::size_t(r) * std::size_t(columns) + std::size_t(col)].push_back(std::uint32_t(k));
    }
    return true;
}

// Returns the highest sheet where several lie above each other, and sets multiValued on the way,
// hence not const.
bool TinModel::zAt(double x, double y, double* z)
{
    // Written as a negated test so that NaN coordinates are rejected too.
    if (triangles.empty() || !(x >= minX && x <= maxX && y >= minY && y <= maxY)) return false;
    const std::vector<std::uint32_t>& cell = cells[std::size_t(rowOf(y)) * std::size_t(columns) + std::size_t(columnOf(x))];
    bool hit = false;
    double best = 0.0;
    for (std::uint32_t t : cell) {
        const double* p0 = &points[3 * triangles[3 * t]];
        const double* p1 = &points[3 * triangles[3 * t + 1]];
        const double* p2 = &points[3 * triangles[3 * t + 2]];
        const double d = (p0[1] - p2[1]) * (p2[0] - p1[0]) + (p1[1] - p2[1]) * (p0[0] - p2[0]);
        // A triangle that is vertical or degenerate in plan has no single height here.
        if (std::fabs(d) < 1e-18) continue;
        const double a = ((x - p2[0]) * (p1[1] - p2[1]) + (y - p2[1]) * (p2[0] - p1[0])) / d;
        const double b = ((p2[1] - p0[1]) * (x - p2[0]) + (y - p2[1]) * (p0[0] - p2[0])) / d;
        // The small tolerance keeps a point on a shared edge from being missed by both neighbours
        // through rounding.
        if (a < -1e-9 || b < -1e-9 || 1.0 - a - b < -1e-9) continue;
        const double e = a * p0[2] + b * p1[2] + (1.0 - a - b) * p2[2];
        if (!hit) {
            best = e;
            hit = true;
        } else if (std::fabs(e - best) > 1e-7) {
            // Neighbours meeting at an edge agree in height and do not get here; sheets at 3 and 5
            // do, and 5 is the result.
            multiValued = true;
            best = std::max(best, e);
        }
    }
    if (hit && z) *z = best;
    return hit;
}

namespace {

struct PlanRect {
    double minX, maxX, minY, maxY;
};

struct GridPass {
    double cut = 0, fill = 0, area = 0;
    std::uint64_t samples = 0;
};

// Sums proposed minus existing height over square cells of side s. Rounding up lets the last row
// and column reach past the rectangle, but points out there lie outside one of the surfaces and
// count as uncovered.
GridPass gridPass(TinModel& e, TinModel* p, double datum, const PlanRect& rect, double s)
{
    GridPass g;
    const double width = rect.maxX - rect.minX, height = rect.maxY - rect.minY;
    const std::int64_t columns = std::max<std::int64_t>(1, std::int64_t(std::ceil(width / s)));
    const std::int64_t rows = std::max<std::int64_t>(1, std::int64_t(std::ceil(height / s)));
    auto covered = [&](double x, double y) { return e.zAt(x, y) && (!p || p->zAt(x, y)); };
    auto difference = [&](double x, double y) {
        double ze = 0.0, zp = datum;
        e.zAt(x, y, &ze);
        if (p) p->zAt(x, y, &zp);
        return zp - ze;
    };
    // Cut is kept as a positive amount: a difference of -2 over an area of 4 adds 8 to it.
    auto add = [&g](double m, double area) {
        g.area += area;
        if (m >= 0) g.fill += m * area;
        else g.cut -= m * area;
    };
    const double h = s / 2, q = s / 4;
    for (std::int64_t i = 0; i < rows; ++i) {
        const double y = rect.minY + (double(i) + 0.5) * s;
        for (std::int64_t j = 0; j < columns; ++j) {
            const double x = rect.minX + (double(j) + 0.5) * s;
            const bool centre = covered(x, y);
            // When the centre and all four corners agree, the cell is taken whole at its centre
            // height or skipped whole; otherwise it is on a border and is split.
            const bool all = centre == covered(x - h, y - h) && centre == covered(x + h, y - h) &&
                             centre == covered(x - h, y + h) && centre == covered(x + h, y + h);
            g.samples += 5;
            if (all) {
                if (centre) add(difference(x, y), s * s);
                continue;
            }
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    // Centres of 16 subcells: for s = 4 they lie at -1.5, -0.5, 0.5 and 1.5 from
                    // the cell centre.
                    const double sx = x - h + (k + 0.5) * q, sy = y - h + (r + 0.5) * q;
                    g.samples += 1;
                    if (covered(sx, sy)) add(difference(sx, sy), q * q);
                }
        }
    }
    return g;
}

}  // namespace

bool surfaceVolume(TinModel& e, TinModel* p, double datum, double s, const LengthText& lengths, VolumeResult* out,
                   std::string* error)
{
    if (e.triangles.empty() || (p && p->triangles.empty())) return refuse(error, "build both surfaces first");
    PlanRect rect{e.minX, e.maxX, e.minY, e.maxY};
    if (p) {
        rect = {std::max(e.minX, p->minX), std::min(e.maxX, p->maxX), std::max(e.minY, p->minY), std::min(e.maxY, p->maxY)};
        // Boxes that merely touch leave no width or height and are refused as well.
        if (!(rect.minX < rect.maxX) || !(rect.minY < rect.maxY))
            return refuse(error, "the surfaces do not overlap in plan");
    }
    const double width = rect.maxX - rect.minX, height = rect.maxY - rect.minY;
    // Without a given spacing, a 100 by 40 overlap uses 40 / 400 = 0.1.
    if (s <= 0) s = std::max(std::min(width, height) / 400.0, 0.05);
    VolumeResult r;
    const double estimate = (height / s) * (width / s) * 6.0;
    if (estimate > 2e7) {
        // The sample count falls with the square of the spacing, hence the root: an estimate of
        // 8e7 doubles s.
        s *= std::sqrt(estimate / 2e7);
        r.note = "spacing clamped to " + fixedDigitsText(s, 3) + lengths(" m to stay within the sample budget");
    }
    const GridPass one = gridPass(e, p, datum, rect, s);
    // The pass at double spacing gives a second cut and fill to compare, showing how much the
    // result depends on the spacing.
    const GridPass two = gridPass(e, p, datum, rect, 2 * s);
    r.cut = one.cut;
    r.fill = one.fill;
    r.net = one.fill - one.cut;
    r.areaSampled = one.area;
    r.samples = one.samples;
    r.cut2x = two.cut;
    r.fill2x = two.fill;
    // Read after both passes, because their lookups are what set the flags.
    r.multiValued = e.multiValued || (p && p->multiValued);
    r.spacing = s;
    if (out) *out = std::move(r);
    return true;
}

bool surfaceVolumeBetween(TinModel& existing, TinModel& proposed, double spacing, const LengthText& lengths,
                          VolumeResult* out, std::string* error)
{
    // The datum of 0 has no effect: heights are compared only where the proposed surface is hit,
    // which overwrites it.
    return surfaceVolume(existing, &proposed, 0.0, spacing, lengths, out, error);
}

bool surfaceVolumeToDatum(TinModel& existing, double datum, double spacing, const LengthText& lengths,
                          VolumeResult* out, std::string* error)
{
    return surfaceVolume(existing, nullptr, datum, spacing, lengths, out, error);
}

// Shoelace sum over x and y. Coordinates are taken relative to the first point, since products of
// large survey coordinates would lose the small differences that make up the area.
double polygonPlanArea(const std::vector<double>& poly)
{
    const std::size_t n = poly.size() / 3;
    if (n < 3) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const double xi = poly[3 * i] - poly[0], yi = poly[3 * i + 1] - poly[1];
        const double xj = poly[3 * j] - poly[0], yj = poly[3 * j + 1] - poly[1];
        sum += xi * yj - xj * yi;
    }
    return 0.5 * std::fabs(sum);
}

// Half the length of the summed polygon normal, so it works at any tilt: a wall 4 wide and 3 high
// gives 12, where the plan area is 0. The winding direction does not matter.
double polygonTrueArea(const std::vector<double>& poly)
{
    const std::size_t n = poly.size() / 3;
    if (n < 3) return 0.0;
    double nx = 0, ny = 0, nz = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const double xi = poly[3 * i] - poly[0], yi = poly[3 * i + 1] - poly[1], zi = poly[3 * i + 2] - poly[2];
        const double xj = poly[3 * j] - poly[0], yj = poly[3 * j + 1] - poly[1], zj = poly[3 * j + 2] - poly[2];
        nx += (yi - yj) * (zi + zj);
        ny += (zi - zj) * (xi + xj);
        nz += (xi - xj) * (yi + yj);
    }
    return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

}  // namespace zelt
