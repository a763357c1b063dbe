/*
 * Thins a cloud in one greedy pass in index order, where the points kept so far decide about the
 * next one. The job copies the points and runs subsampleCloud on its thread; that checks the
 * input, in edge mode grades coarse cells by their covariance and normals, then asks one of two
 * PointHash tables about each point. Points whose x is NaN count as invisible and are skipped in
 * every pass. The loops over points and the first loop over cells poll the cancel flag now and
 * then. The thread stores its result before it sets done, and takeResult joins the thread before
 * it reads that result.
 */
#include "render/subsample_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "cloud/loaded_octree.h"
#include "core/job_thread_start.h"
#include "core/thread_start.h"

namespace zelt {

namespace {

// No packed key can equal this: three indices of 21 bits fill bits 0 to 62, so bit 63 of a real
// key is 0.
constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
constexpr std::int64_t kIndexLimit = 2097151;  // 21 bits a cell index

// Spreads a key over all 64 bits. slotOf keeps the low bits alone, and in a raw key the lowest 21
// hold nothing but iz, so without this cells of equal height would pile up in the same slots.
std::uint64_t fmix64(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

// Indices must lie in 0 to kIndexLimit, or they spill into the neighbouring field. (1, 2, 3) packs
// to 2^42 + 2 * 2^21 + 3, and the edge analysis unpacks it with the same shifts.
std::uint64_t packKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    return (std::uint64_t(ix) << 42) | (std::uint64_t(iy) << 21) | std::uint64_t(iz);
}

// The sums of one coarse cell, enough to derive its mean and covariance without keeping its
// points. edgeState is 0 for flat and 1 for edge; 2 marks a cell caught by the comparison of
// normals until the last pass turns it into 1.
struct EdgeCell {
    std::uint32_t count = 0;
    double sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
    float normal[3] = {0, 0, 0};
    std::uint8_t edgeState = 0;
    bool hasNormal = false;
};

}  // namespace

void PointHash::init(float cellSize, const float boundsMin[3], std::size_t expectedPoints)
{
    cell_ = cellSize;
    inv_ = 1.0f / cellSize;
    // The origin sits one cell below the bounds, so points inside them get indices from 1 upwards
    // and their lower neighbours still have index 0 or more.
    for (int a = 0; a < 3; ++a) origin_[a] = boundsMin[a] - cellSize;
    // A power of two, so that slotOf can mask instead of divide, and at least twice the expected
    // number: 4096 expected gives 8192 slots.
    std::size_t slots = 1024;
    while (slots < 2 * expectedPoints) slots *= 2;
    keys_.assign(slots, kEmpty);
    heads_.assign(slots, -1);
    mask_ = slots - 1;
    cells_ = 0;
    next_.clear();
    xs_.clear();
    ys_.clear();
    zs_.clear();
    for (auto* v : {&xs_, &ys_, &zs_}) v->reserve(expectedPoints);
    next_.reserve(expectedPoints);
}

std::uint64_t PointHash::keyOf(std::int64_t ix, std::int64_t iy, std::int64_t iz) const { return packKey(ix, iy, iz); }

// Linear probing from the mixed key. The loop ends because insert keeps at least half of the slots
// empty; a fuller table would lengthen the probes, and a full one would never end them.
std::size_t PointHash::slotOf(std::uint64_t key) const
{
    std::size_t s = std::size_t(fmix64(key)) & mask_;
    while (keys_[s] != kEmpty && keys_[s] != key) s = (s + 1) & mask_;
    return s;
}

void PointHash::grow()
{
    std::vector<std::uint64_t> oldKeys = std::move(keys_);
    std::vector<std::int32_t> oldHeads = std::move(heads_);
    keys_.assign(oldKeys.size() * 2, kEmpty);
    heads_.assign(oldKeys.size() * 2, -1);
    // The mask must fit the new size before slotOf runs below. Only keys and chain heads move;
    // next_ holds point indices, which a larger table does not change.
    mask_ = keys_.size() - 1;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
        if (oldKeys[i] == kEmpty) continue;
        const std::size_t s = slotOf(oldKeys[i]);
        keys_[s] = oldKeys[i];
        heads_[s] = oldHeads[i];
    }
}

void PointHash::insert(float x, float y, float z)
{
    // Growing comes before the slot is looked up, since it moves every slot. The load counts
    // occupied cells, not points: 1024 slots grow when the 513th cell may be needed.
    if (keys_.size() < 2 * (cells_ + 1)) grow();
    const std::uint64_t key = keyOf(std::int64_t(std::floor((x - origin_[0]) * inv_)),
                                    std::int64_t(std::floor((y - origin_[1]) * inv_)),
                                    std::int64_t(std::floor((z - origin_[2]) * inv_)));
    const std::size_t s = slotOf(key);
    if (keys_[s] == kEmpty) {
        keys_[s] = key;
        ++cells_;
    }
    xs_.push_back(x);
    ys_.push_back(y);
    zs_.push_back(z);
    // The new point becomes the head of its cell's chain and links to the former head; -1, the
    // value of a fresh slot, ends the chain.
    next_.push_back(heads_[s]);
    heads_[s] = std::int32_t(xs_.size() - 1);
}

// Looks one cell to each side, which suffices as long as the root of d2 is no larger than the cell
// size. subsampleCloud keeps to this by asking each table with the distance it was made with.
bool PointHash::anyWithin(float x, float y, float z, float d2) const
{
    const std::int64_t cx = std::int64_t(std::floor((x - origin_[0]) * inv_));
    const std::int64_t cy = std::int64_t(std::floor((y - origin_[1]) * inv_));
    const std::int64_t cz = std::int64_t(std::floor((z - origin_[2]) * inv_));
    for (std::int64_t ix = cx - 1; ix <= cx + 1; ++ix)
        for (std::int64_t iy = cy - 1; iy <= cy + 1; ++iy)
            for (std::int64_t iz = cz - 1; iz <= cz + 1; ++iz) {
                // A negative index would corrupt the packed key and could hit an unrelated cell.
                if (ix < 0 || iy < 0 || iz < 0) continue;
                const std::size_t s = slotOf(keyOf(ix, iy, iz));
                if (keys_[s] == kEmpty) continue;
                for (std::int32_t p = heads_[s]; p >= 0; p = next_[std::size_t(p)]) {
                    const float dx = xs_[std::size_t(p)] - x, dy = ys_[std::size_t(p)] - y, dz = zs_[std::size_t(p)] - z;
                    if (dx * dx + dy * dy + dz * dz < d2) return true;
                }
            }
    return false;
}

void eigenSym3Analytic(const double m[6], double values[3], double vector[3])
{
    const double xx = m[0], xy = m[1], xz = m[2], yy = m[3], yz = m[4], zz = m[5];
    const double p1 = xy * xy + xz * xz + yz * yz;
    // A matrix that is as good as diagonal shows its eigenvalues directly. Taking it out here also
    // keeps p below from being zero when all three are equal.
    if (p1 < 1e-30) {
        const double d[3] = {xx, yy, zz};
        int order[3] = {0, 1, 2};
        // Ties keep the order x, y, z: the diagonal (4, 1, 1) gives the values 1, 1, 4 and the y
        // axis as vector.
        std::stable_sort(order, order + 3, [&](int a, int b) { return d[a] < d[b]; });
        for (int i = 0; i < 3; ++i) values[i] = d[order[i]];
        vector[0] = vector[1] = vector[2] = 0;
        vector[order[0]] = 1;
        return;
    }
    const double q = (xx + yy + zz) / 3;
    const double p = std::sqrt(((xx - q) * (xx - q) + (yy - q) * (yy - q) + (zz - q) * (zz - q) + 2 * p1) / 6);
    const double bxx = (xx - q) / p, byy = (yy - q) / p, bzz = (zz - q) / p, bxy = xy / p, bxz = xz / p, byz = yz / p;
    const double det = bxx * (byy * bzz - byz * byz) - bxy * (bxy * bzz - byz * bxz) + bxz * (bxy * byz - byy * bxz);
    // Rounding can push the value slightly past 1 or -1, where acos would return NaN.
    const double h = std::clamp(det / 2, -1.0, 1.0);
    const double phi = std::acos(h) / 3;
    // The trigonometric solution of the cubic; the middle value follows from the trace. With 2 on
    // the diagonal and xy = 1, q is 2, p is 0.577 and phi is 30 degrees, which gives 3, 1 and 6 -
    // 3 - 1 = 2.
    const double largest = q + 2 * p * std::cos(phi);
    const double smallest = q + 2 * p * std::cos(phi + 2 * M_PI / 3);
    values[0] = smallest;
    values[1] = 3 * q - largest - smallest;
    values[2] = largest;
    // The rows of the matrix less its smallest eigenvalue are perpendicular to the wanted vector,
    // so the cross product of two rows points along it. Parallel rows give zero, so the longest of
    // the three products is used: rows (1, 1, 0), (1, 1, 0), (0, 0, 1) give 0 first, then (1, -1,
    // 0).
    const double rows[3][3] = {{xx - smallest, xy, xz}, {xy, yy - smallest, yz}, {xz, yz, zz - smallest}};
    auto cross = [](const double* a, const double* b, double* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    double c[3][3];
    cross(rows[0], rows[1], c[0]);
    cross(rows[0], rows[2], c[1]);
    cross(rows[1], rows[2], c[2]);
    int best = 0;
    double bestLength = -1;
    for (int i = 0; i < 3; ++i) {
        const double l = c[i][0] * c[i][0] + c[i][1] * c[i][1] + c[i][2] * c[i][2];
        if (l > bestLength) {
            bestLength = l;
            best = i;
        }
    }
    // A repeated smallest eigenvalue makes all rows parallel and no single direction stands out;
    // the z axis keeps the result at unit length.
    if (bestLength < 1e-30) {
        vector[0] = vector[1] = 0;
        vector[2] = 1;
        return;
    }
    const double length = std::sqrt(bestLength);
    for (int k = 0; k < 3; ++k) vector[k] = c[best][k] / length;
}

bool subsampleCloud(const LoadedOctree& cloud, const SubsampleParams& params, JobProgress& run, SubsampleResult& result)
{
    const auto started = std::chrono::steady_clock::now();
    result = SubsampleResult{};
    auto fail = [&](const char* message) {
        result.error = message;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return false;
    };
    const std::vector<OctPoint>& points = cloud.points;
    if (points.empty()) return fail("no points");
    if (points.size() > std::numeric_limits<std::uint32_t>::max()) return fail("the cloud has too many points to subsample");
    const bool edges = params.mode == 1;
    const float b = params.minDistance, c = edges ? params.edgeMinDistance : b;
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // distances.
    if (!(b > 0) || !(c > 0)) return fail("the minimum distance must be positive");
    // The visible points' own box: poses baked into the points move them away from the stored bounds.
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    std::uint64_t visible = 0;
    for (const OctPoint& p : points) {
        if (std::isnan(p.x)) continue;
        ++visible;
        const float v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    if (visible == 0) return fail("no visible points");
    // The smaller distance gives the largest indices, so it alone is checked, with 3 cells to
    // spare for the margins. An extent of 1000 at 0.001 needs 1000003 cells and passes; at 0.0001
    // it needs 10000003 and fails.
    const double m = std::min(b, c);
    for (int a = 0; a < 3; ++a)
        if ((double(hi[a]) - lo[a]) / m + 3 > double(kIndexLimit)) return fail("the minimum distance is too small for this cloud's extent");
    result.visibleCount = visible;

    // The edge analysis: per cell of a coarse grid, its points' spread and how its normal turns against its neighbours.
    std::unordered_map<std::uint64_t, EdgeCell> cells;
    float edgeInv = 1, edgeOrigin[3] = {0, 0, 0};
    auto edgeKey = [&](const OctPoint& p, std::int64_t* idx = nullptr) {
        std::int64_t i[3] = {std::int64_t(std::floor((p.x - edgeOrigin[0]) * edgeInv)),
                             std::int64_t(std::floor((p.y - edgeOrigin[1]) * edgeInv)),
                             std::int64_t(std::floor((p.z - edgeOrigin[2]) * edgeInv))};
        if (idx) std::copy(i, i + 3, idx);
        return packKey(i[0], i[1], i[2]);
    };
    if (edges) {
        // Coarse cells are several spacings wide, so that they hold enough points to judge a
        // shape: distances 0.05 and 0.01 give 0.15. Being wider than both distances, they also
        // stay within the index limit checked above.
        const float e = std::max(4 * c, 3 * b);
        edgeInv = 1.0f / e;
        for (int a = 0; a < 3; ++a) edgeOrigin[a] = lo[a] - e;
        cells.reserve(std::size_t(std::min<std::uint64_t>(visible / 8 + 1024, 16777216)));
        std::uint64_t seen = 0;
        for (const OctPoint& p : points) {
            if (std::isnan(p.x)) continue;
            EdgeCell& cell = cells[edgeKey(p)];
            // Taken from the grid's origin, not the cloud's, because the covariance subtracts
            // squares of these values and large coordinates would cost it digits.
            const double x = double(p.x) - edgeOrigin[0], y = double(p.y) - edgeOrigin[1], z = double(p.z) - edgeOrigin[2];
            ++cell.count;
            cell.sx += x, cell.sy += y, cell.sz += z;
            cell.sxx += x * x, cell.sxy += x * y, cell.sxz += x * z, cell.syy += y * y, cell.syz += y * z, cell.szz += z * z;
            if (++seen % 262144 == 0) {
                if (run.cancel.load()) return fail("cancelled");
                run.progress = 0.45f * float(double(seen) / double(visible));
            }
        }
        // Higher sensitivity lowers both thresholds. At 0.5, kappa is 0.035 and the angle 30
        // degrees; at 1 they are 0.005 and 15 degrees.
        const double r = 1.0 - std::clamp(double(params.edgeSensitivity), 0.0, 1.0);
        const double kappa = 0.005 + 0.06 * r;
        const double cosTheta = std::cos((15 + 30 * r) * M_PI / 180);
        std::uint64_t examined = 0;
        for (auto& [key, cell] : cells) {
            if (++examined % 65536 == 0 && run.cancel.load()) return fail("cancelled");
            // Too few points to trust a plane: the cell gets the finer distance, and without a
            // normal it takes no part in its neighbours' comparison.
            if (cell.count <= 5) {
                cell.edgeState = 1;
                continue;
            }
            const double n = cell.count, mx = cell.sx / n, my = cell.sy / n, mz = cell.sz / n;
            const double cov[6] = {cell.sxx / n - mx * mx, cell.sxy / n - mx * my, cell.sxz / n - mx * mz,
                                   cell.syy / n - my * my, cell.syz / n - my * mz, cell.szz / n - mz * mz};
            double values[3], normal[3];
            eigenSym3Analytic(cov, values, normal);
            for (int k = 0; k < 3; ++k) cell.normal[k] = float(normal[k]);
            cell.hasNormal = true;
            const double l0 = std::max(values[0], 0.0), l1 = std::max(values[1], 0.0), l2 = std::max(values[2], 0.0);
            const double s = l0 + l1 + l2;
            // A large share of the smallest eigenvalue means the points leave their plane; a tiny
            // share of the middle one means they run along a line. Shares 0, 0.01 and 0.99 are a
            // line, since 0.01 < 0.02.
            if (s <= 1e-18 || l0 / s > kappa || l1 / s < 0.02) cell.edgeState = 1;
        }
        run.progress = 0.5f;
        // A loop of its own, because it needs the normals of all neighbours to be final.
        for (auto& [key, cell] : cells) {
            if (cell.edgeState != 0 || !cell.hasNormal) continue;
            const std::int64_t ix = std::int64_t(key >> 42), iy = std::int64_t((key >> 21) & 0x1fffff),
                               iz = std::int64_t(key & 0x1fffff);
            const std::int64_t steps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            for (const auto& d : steps) {
                const std::int64_t nx = ix + d[0], ny = iy + d[1], nz = iz + d[2];
                if (nx < 0 || ny < 0 || nz < 0) continue;
                const auto other = cells.find(packKey(nx, ny, nz));
                if (other == cells.end() || !other->second.hasNormal) continue;
                const float* a = cell.normal;
                const float* o = other->second.normal;
                // The sign of an eigenvector is arbitrary, so opposite normals count as the same
                // plane through abs.
                if (std::abs(a[0] * o[0] + a[1] * o[1] + a[2] * o[2]) < cosTheta) {
                    cell.edgeState = 2;
                    break;
                }
            }
        }
        for (auto& [key, cell] : cells) {
            if (cell.edgeState == 2) cell.edgeState = 1;
            if (cell.edgeState) ++result.edgeCells;
        }
        result.cells = cells.size();
        run.progress = 0.55f;
    }

    // The two tables do not see each other's points: a point is measured against kept points of
    // its own kind of cell only.
    PointHash flat, fine;
    flat.init(b, lo, visible < 65536 ? 4096 : std::size_t(visible / 16));
    if (edges) fine.init(c, lo, visible < 131072 ? 4096 : std::size_t(visible / 32));
    result.removed.reserve(std::size_t(visible / 2));
    const float p0 = edges ? 0.55f : 0.0f;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x)) continue;
        PointHash* hash = &flat;
        float d = b;
        if (edges) {
            const auto cell = cells.find(edgeKey(p));
            if (cell != cells.end() && cell->second.edgeState) {
                hash = &fine;
                d = c;
                ++result.edgePoints;
            }
        }
        // The order of the points decides. At distance 0.05, x = 0 is kept, 0.03 is removed, and
        // 0.06 is kept because it is compared with 0 and not with the removed 0.03. Exact
        // duplicates of a kept point in the same table go.
        if (hash->anyWithin(p.x, p.y, p.z, d * d)) result.removed.push_back(std::uint32_t(i));
        else {
            hash->insert(p.x, p.y, p.z);
            ++result.keptCount;
        }
        if (++seen % 262144 == 0) {
            if (run.cancel.load()) return fail("cancelled");
            run.progress = p0 + (1 - p0) * float(double(seen) / double(visible));
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.progress = 1.0f;
    return true;
}

// Destroying a thread that is still joinable ends the program, so the run is stopped and joined
// first.
SubsampleJob::~SubsampleJob() { cancel(); }

bool SubsampleJob::start(std::shared_ptr<const LoadedOctree> cloud, SubsampleParams params, std::string* error)
{
    // The old run is joined before the flags are reset, or its last writes could overwrite them.
    // running is set before the launch for the same reason: a short run may clear it at once.
    cancel();
    run.cancel = false;
    done = false;
    run.progress = 0.0f;
    running = true;
    return startJobThread("subsample", running, error, [&] {
        // The run reads a copy of the points: deletes and moves on the UI thread meanwhile never meet its reads.
        auto copy = std::make_shared<LoadedOctree>();
        copy->points = cloud->points;
        thread_ = startThread([this, copy = std::move(copy), params] {
            SubsampleResult r;
            std::string failure;
            if (!runJobBody(failure, [&] { subsampleCloud(*copy, params, run, r); })) {
                r = SubsampleResult{};
                r.error = failure;
            }
            if (run.cancel.load() && r.error.empty()) r.error = "cancelled";
            // The result is in place before done turns true, so a thread that sees done finds it
            // complete.
            result_ = std::move(r);
            done = true;
            running = false;
        });
    });
}

bool SubsampleJob::cancel()
{
    // Read before the join, since the thread clears the flag as it ends. done is cleared after the
    // join, because a run may still set it on its way out.
    const bool wasRunning = running.load();
    run.cancel = true;
    if (thread_.joinable()) thread_.join();
    done = false;
    running = false;
    return wasRunning;
}

SubsampleResult SubsampleJob::takeResult()
{
    // Waits for a run still under way. The stored result is moved out and reset, so a second call
    // returns an empty one.
    if (thread_.joinable()) thread_.join();
    done = false;
    SubsampleResult r = std::move(result_);
    result_ = SubsampleResult{};
    return r;
}

}  // namespace zelt
