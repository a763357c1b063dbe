/*
 * Estimates a unit normal for each gridded point from its grid neighbours, so no spatial search is
 * needed. The grid is sized for a scan first, then filled point by point; gridNormals measures
 * tangents or fits a plane, fillGridNormals closes small gaps from neighbours that already have a
 * normal, and copyToDuplicates hands results to points that share a cell. That order matters,
 * since the later steps read what the earlier ones wrote. They share the grid and the normals
 * array, which is indexed by point number and must start zeroed, because byte 3 tells a finished
 * entry from an empty one.
 */
#include "cloud/e57/e57_normals.h"

#include <algorithm>
#include <cmath>

namespace e57 {

namespace {

// Zero by default, which the sums below rely on as their starting value.
struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(V3 a) { return std::sqrt(dot(a, a)); }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The caller must check the cell for kEmpty first: an unfilled cell reads as (0, 0, 0), which
// looks like a point at the scanner.
V3 pos(const NormalGrid& g, std::int64_t cell)
{
    return {g.positions[3 * cell], g.positions[3 * cell + 1], g.positions[3 * cell + 2]};
}

// Maps -1..1 to -127..127, rounding halves away from zero: 1.0 gives 127 and -0.5 gives -63.5,
// stored as -64. The clamp keeps a component slightly above 1 from wrapping in the cast.
std::int8_t packComponent(double v)
{
    return static_cast<std::int8_t>(std::clamp(std::round(v * 127), -127.0, 127.0));
}

std::array<std::int8_t, 4> pack(V3 n) { return {packComponent(n.x), packComponent(n.y), packComponent(n.z), 1}; }

bool hasNormal(const std::array<std::int8_t, 4>& n) { return n[3] != 0; }

// Reuses applyPose with a zero translation, because a direction turns with the scan but does not
// move with it.
V3 rotate(const double q[4], V3 v)
{
    double x = v.x, y = v.y, z = v.z;
    const double t[3] = {0, 0, 0};
    applyPose(q, t, x, y, z);
    return {x, y, z};
}

}  // namespace

void NormalGrid::reset(const ScanInfo& scan)
{
    rows = scan.gridRows;
    columns = scan.gridColumns;
    firstRow = scan.firstRow;
    firstColumn = scan.firstColumn;
    // The product is taken in 64 bits, since two large 32-bit counts would overflow before the
    // comparison with the cap.
    enabled = scan.hasRowColumn && rows >= 2 && columns >= 2 && std::int64_t(rows) * columns <= kMaxGridCells;
    // Cleared before the early return, so a scan without a usable grid does not keep the cells of
    // the scan before it.
    positions.clear();
    point.clear();
    duplicates.clear();
    if (!enabled) return;
    const std::size_t cells = std::size_t(rows) * std::size_t(columns);
    // Each cell costs 12 bytes here and 8 in point, so a grid at the cap of 67108864 cells takes
    // about 1.34 GB.
    positions.assign(3 * cells, 0.f);
    point.assign(cells, kEmpty);
}

// The first point to reach a cell owns it and supplies its position. Later ones are only
// remembered as duplicates, and once that list is full they are dropped and receive no normal.
// Points outside the grid are ignored.
void NormalGrid::place(std::uint64_t index, const Pt& p)
{
    if (!enabled) return;
    // Widened before subtracting, so extreme indices cannot overflow. With firstRow 1, row 5 lands
    // in grid row 4.
    const std::int64_t r = std::int64_t(p.row) - firstRow, c = std::int64_t(p.column) - firstColumn;
    if (r < 0 || c < 0 || r >= rows || c >= columns) return;
    const std::int64_t cell = r * columns + c;
    if (point[cell] == kEmpty) {
        point[cell] = index;
        positions[3 * cell] = static_cast<float>(p.x);
        positions[3 * cell + 1] = static_cast<float>(p.y);
        positions[3 * cell + 2] = static_cast<float>(p.z);
    } else if (duplicates.size() < kMaxDuplicates) {
        duplicates.emplace_back(index, static_cast<std::uint32_t>(cell));
    }
}

// Jacobi's method: each step rotates one pair of axes so that its off-diagonal element becomes
// zero, and the sweeps repeat until the matrix is nearly diagonal. The input must be symmetric.
// Values come back in ascending order with unit vectors, so vectors[0] is the direction of least
// spread, which gridNormals takes as the plane normal.
Eigen3 eigenSym3(const double m[3][3])
{
    double a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 32; ++sweep) {
        if (std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]) < 1e-20) break;
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            // Also keeps the division for theta away from zero.
            if (std::fabs(a[p][q]) < 1e-22) continue;
            const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
            // The smaller root for the tangent, so the rotation stays within 45 degrees. With both
            // diagonal elements 2 and the off-diagonal 1, theta is 0, t is 1, and the diagonal
            // becomes 1 and 3.
            const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
            const double c = 1 / std::sqrt(t * t + 1), s = t * c;
            for (int k = 0; k < 3; ++k) {  // columns p, q
                const double akp = a[k][p], akq = a[k][q];
                a[k][p] = c * akp - s * akq;
                a[k][q] = s * akp + c * akq;
            }
            for (int k = 0; k < 3; ++k) {  // rows p, q
                const double apk = a[p][k], aqk = a[q][k];
                a[p][k] = c * apk - s * aqk;
                a[q][k] = s * apk + c * aqk;
            }
            // Applies the same rotation to v, whose columns thereby become the eigenvectors.
            for (int k = 0; k < 3; ++k) {
                const double vkp = v[k][p], vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return a[x][x] < a[y][y]; });
    Eigen3 e;
    for (int k = 0; k < 3; ++k) {
        e.values[k] = a[order[k]][order[k]];
        for (int i = 0; i < 3; ++i) e.vectors[k][i] = v[i][order[k]];
    }
    return e;
}

// Estimates the angle between adjacent columns, in radians, as the median of gap divided by range:
// a gap of 0.02 at range 10 gives 0.002. The median keeps jumps between near and far surfaces from
// dominating.
double gridAngularStep(const NormalGrid& g)
{
    const std::int64_t cells = std::int64_t(g.rows) * g.columns;
    // Thins the samples on large grids: 1000000 cells give a stride of 50.
    const std::int64_t stride = std::max<std::int64_t>(1, cells / 20000);
    std::vector<double> ratios;
    for (std::int64_t r = 0; r < g.rows && ratios.size() < 4000; ++r)
        for (std::int64_t c = 0; c + 1 < g.columns && ratios.size() < 4000; ++c) {
            const std::int64_t m = r * g.columns + c;
            if (m % stride != 0 || g.point[m] == NormalGrid::kEmpty || g.point[m + 1] == NormalGrid::kEmpty) continue;
            const double rho = len(pos(g, m));
            if (rho >= 0.5) ratios.push_back(len(pos(g, m + 1) - pos(g, m)) / rho);
        }
    // Fallback when no sampled pair has both cells filled and a range of at least 0.5.
    if (ratios.empty()) return 0.002;
    std::sort(ratios.begin(), ratios.end());
    return std::clamp(ratios[ratios.size() / 2], 0.00001, 0.2);
}

void gridNormals(const NormalGrid& g, const double rotation[4], std::vector<std::array<std::int8_t, 4>>& normals)
{
    if (!g.enabled) return;
    const double step = gridAngularStep(g);
    const std::int64_t R = g.rows, C = g.columns;
    // Columns wrap, so the last one borders the first as in a full turn: with 100 columns, -1
    // becomes 99. Rows do not wrap, so callers check them first.
    auto cellOf = [&](std::int64_t r, std::int64_t c) { return r * C + ((c % C) + C) % C; };
    for (std::int64_t r = 0; r < R; ++r)
        for (std::int64_t c = 0; c < C; ++c) {
            const std::int64_t cell = r * C + c;
            const std::uint64_t idx = g.point[cell];
            if (idx == NormalGrid::kEmpty || idx >= normals.size()) continue;
            const V3 p = pos(g, cell);
            const double rho = len(p);
            if (rho < 1e-6) continue;
            // Reaches about 0.06 units to each side, within 1 to 8 cells. With step 0.002, range 8
            // has a spacing of 0.016 and gives 4 cells, range 2 is capped at 8, and range 100 uses
            // 1.
            const int kmax = static_cast<int>(std::clamp(std::ceil(0.06 / std::max(rho * step, 1e-9)), 1.0, 8.0));
            // The largest offset accepted per cell of distance; step 0.002 at range 8 gives 0.058.
            const double tol = 3 * step * rho + 0.01;
            V3 tangent[2];
            bool have[2] = {false, false};
            for (int dir = 0; dir < 2; ++dir) {  // 0: along the row (columns), 1: along the column (rows)
                double sjj = 0;
                V3 sjd;
                int n = 0;
                // Each side is walked on its own, so a depth jump on one side ends only that side.
                // Empty cells are stepped over.
                for (int s : {-1, 1})
                    for (int k = 1; k <= kmax; ++k) {
                        std::int64_t rr = r, cc = c;
                        if (dir == 0) cc = c + s * k;
                        else rr = r + s * k;
                        if (rr < 0 || rr >= R) break;
                        const std::int64_t q = cellOf(rr, cc);
                        if (g.point[q] == NormalGrid::kEmpty) continue;
                        const V3 d = pos(g, q) - p;
                        const double dl = len(d);
                        // Skips coincident points, including the cell itself when a narrow grid
                        // wraps back onto it.
                        if (dl < 1e-9) continue;
                        if (dl > k * tol) break;
                        const double j = s * k;
                        sjj += j * j;
                        sjd = sjd + j * d;
                        ++n;
                    }
                if (n > 0 && sjj > 0) {
                    // Least-squares slope of a line through the point, which works with neighbours
                    // on one side only. Offsets of -0.01 at j = -1 and 0.02 at j = 2 give 0.05 / 5
                    // = 0.01 per cell.
                    tangent[dir] = (1 / sjj) * sjd;
                    have[dir] = true;
                }
            }
            V3 normal;
            bool ok = false;
            if (have[0] && have[1]) {
                const V3 n = cross(tangent[0], tangent[1]);
                const double l = len(n);
                if (l > 1e-12) normal = (1 / l) * n, ok = true;
            }
            // Reached when a tangent is missing or both are nearly parallel. A plane is then
            // fitted to a square window that grows until it holds at least 8 accepted neighbours.
            if (!ok) {
                std::vector<V3> offs;
                for (int half : {std::min(std::max(kmax, 2), 3), 5, 8}) {
                    offs.clear();
                    for (std::int64_t dr = -half; dr <= half && offs.size() < 64; ++dr) {
                        const std::int64_t rr = r + dr;
                        if (rr < 0 || rr >= R) continue;
                        for (std::int64_t dc = -half; dc <= half && offs.size() < 64; ++dc) {
                            if (dr == 0 && dc == 0) continue;
                            const std::int64_t q = cellOf(rr, c + dc);
                            if (g.point[q] == NormalGrid::kEmpty) continue;
                            const V3 d = pos(g, q) - p;
                            const double dl = len(d);
                            // The limit grows with the ring, as it does along the tangents: a
                            // neighbour at dr -1, dc 2 may lie 2 * tol away.
                            if (dl >= 1e-9 && dl <= std::max(std::llabs(dr), std::llabs(dc)) * tol) offs.push_back(d);
                        }
                    }
                    if (offs.size() > 7) break;
                }
                if (offs.size() > 3) {
                    // The point itself, at offset zero, takes part in the fit.
                    offs.push_back(V3{});
                    V3 mean;
                    for (const V3& o : offs) mean = mean + o;
                    mean = (1.0 / double(offs.size())) * mean;
                    double m[3][3] = {};
                    for (const V3& o : offs) {
                        const double d[3] = {o.x - mean.x, o.y - mean.y, o.z - mean.z};
                        for (int i = 0; i < 3; ++i)
                            for (int j = 0; j < 3; ++j) m[i][j] += d[i] * d[j];
                    }
                    const Eigen3 e = eigenSym3(m);
                    // The spread across the plane must be clearly below the spread within it: 0.2
                    // against 1 passes, 0.7 does not. The first test rejects neighbours lying on a
                    // line, where the normal is undetermined.
                    if (e.values[1] > 1e-18 && e.values[0] <= 0.55 * e.values[1]) {
                        const V3 n{e.vectors[0][0], e.vectors[0][1], e.vectors[0][2]};
                        const double l = len(n);
                        if (l > 1e-12) normal = (1 / l) * n, ok = true;
                    }
                }
            }
            if (!ok) continue;
            // The scanner sits at the origin of scan coordinates, so a positive dot product means
            // the normal faces away from it. This has to precede the pose rotation, because p is
            // not rotated.
            if (dot(normal, p) > 0) normal = -1.0 * normal;
            normals[idx] = pack(rotate(rotation, normal));
        }
}

// Fills remaining points from the eight cells around them, for at most three passes. Results take
// effect only after a pass, so they do not depend on the visiting order and a gap closes by one
// cell per pass.
void fillGridNormals(const NormalGrid& g, std::vector<std::array<std::int8_t, 4>>& normals)
{
    if (!g.enabled) return;
    const std::int64_t R = g.rows, C = g.columns;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::pair<std::uint64_t, std::array<std::int8_t, 4>>> found;
        for (std::int64_t r = 0; r < R; ++r)
            for (std::int64_t c = 0; c < C; ++c) {
                const std::uint64_t idx = g.point[r * C + c];
                if (idx == NormalGrid::kEmpty || idx >= normals.size() || hasNormal(normals[idx])) continue;
                std::vector<V3> ns;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        if ((dr == 0 && dc == 0) || r + dr < 0 || r + dr >= R) continue;
                        const std::uint64_t q = g.point[(r + dr) * C + (((c + dc) % C) + C) % C];
                        if (q == NormalGrid::kEmpty || q >= normals.size() || !hasNormal(normals[q])) continue;
                        ns.push_back({normals[q][0] / 127.0, normals[q][1] / 127.0, normals[q][2] / 127.0});
                    }
                if (ns.size() < 2) continue;
                V3 sum;
                for (const V3& n : ns) sum = sum + n;
                const double l = len(sum);
                // Opposing normals can cancel out, leaving no direction to normalise.
                if (l < 1e-9) continue;
                const V3 m = (1 / l) * sum;
                int above95 = 0, above80 = 0;
                for (const V3& n : ns) {
                    const double d = dot(n, m);
                    above95 += d > 0.95;
                    above80 += d > 0.8;
                }
                // Requires agreement: at least three neighbours within about 37 degrees of the
                // mean, or exactly two that both lie within about 18 degrees. Edges between
                // surfaces thus tend to stay unfilled.
                if (above80 > 2 || (ns.size() == 2 && above95 == 2)) found.emplace_back(idx, pack(m));
            }
        if (found.empty()) break;
        for (const auto& [idx, n] : found) normals[idx] = n;
    }
}

// Runs last so that duplicates also receive normals that came from the filling passes. A duplicate
// gets its cell owner's normal even if its own position differs somewhat.
void copyToDuplicates(const NormalGrid& g, std::vector<std::array<std::int8_t, 4>>& normals)
{
    for (const auto& [idx, cell] : g.duplicates) {
        const std::uint64_t owner = g.point[cell];
        if (owner != NormalGrid::kEmpty && owner < normals.size() && idx < normals.size() && hasNormal(normals[owner]))
            normals[idx] = normals[owner];
    }
}

}  // namespace e57
