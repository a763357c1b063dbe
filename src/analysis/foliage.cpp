/*
 * Finds the points of each scan that lie in scattered surroundings, neither line-like nor flat and
 * with disagreeing normals, and groups them into clusters. A scan is recentred on its scanner and
 * split into three range bands; a shape test marks points band by band, a vote among neighbouring
 * voxels smooths the marks, and connected groups that are too small or too elongated are dropped.
 * The bands' marks must be complete before the first vote, as neighbourhoods reach across band
 * borders. Scans are shared out among threads by an atomic counter, and each worker writes only
 * the result slots of the scans it took, so the results need no lock.
 */
#include "analysis/foliage.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>

#include "core/joined_threads.h"
#include "platform/process_cpus.h"

namespace zelt {

namespace {

using Vec3f = std::array<float, 3>;

// Packed voxel keys of neighbours differ in a few bits, and x sits far above the bits the slot
// mask keeps; the mixing spreads every key bit into the low ones.
std::uint64_t splitMix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct VoxelIndex {
    std::int64_t x, y, z;
};

// Packs 21 bits per axis, each index shifted up by 2^20 so that negative ones fit: z = -1 becomes
// 1048575, z = 0 becomes 1048576. Keys are distinct for indices from -2^20 to 2^20 - 1; beyond
// that they wrap. The result fills 63 bits at most.
std::uint64_t voxelKey(const VoxelIndex& v)
{
    constexpr std::uint64_t mask = (1ull << 21) - 1;
    return ((std::uint64_t(v.x + (1 << 20)) & mask) << 42) | ((std::uint64_t(v.y + (1 << 20)) & mask) << 21) |
           (std::uint64_t(v.z + (1 << 20)) & mask);
}

// The voxel index of every pass: open addressing with linear probing over a SplitMix64 hash of the key;
// voxels numbered in the order their first point is met.
class FoliageVoxelGrid {
public:
    // `listed` holds indices into points, and voxelOf follows the list's positions, not the point
    // numbers; the two agree only when every point is listed in order. The edge must be above
    // zero.
    FoliageVoxelGrid(const std::vector<Vec3f>& points, const std::vector<std::uint32_t>& listed, double edge)
        : inverse_(1 / edge)
    {
        // A power of two at least twice the listed count, so that a mask can replace the modulo
        // and at least half of the slots stay empty: 100 points give 256 slots.
        std::uint64_t size = 16;
        while (size < 2 * std::uint64_t(listed.size())) size <<= 1;
        mask_ = size - 1;
        slots_.assign(size, 0);
        numbers_.assign(size, 0);
        voxelOf.reserve(listed.size());
        for (const std::uint32_t i : listed) {
            const VoxelIndex v = indexOf(points[i]);
            const std::uint64_t key = voxelKey(v);
            std::uint64_t s = splitMix64(key) & mask_;
            while (slots_[s] != 0 && slots_[s] != key + 1) s = (s + 1) & mask_;
            if (slots_[s] == 0) {
                // Stored as key + 1 so that 0 can mean an empty slot; a 63-bit key cannot wrap to
                // 0 here.
                slots_[s] = key + 1;
                numbers_[s] = std::uint32_t(voxels.size());
                voxels.push_back(v);
            }
            voxelOf.push_back(numbers_[s]);
        }
    }
    // Rounds down rather than toward zero, so the voxels beside the origin are as wide as the
    // others: with an edge of 0.5, -0.3 falls in voxel -1 and 0.3 in voxel 0.
    VoxelIndex indexOf(const Vec3f& p) const
    {
        return {std::int64_t(std::floor(double(p[0]) * inverse_)), std::int64_t(std::floor(double(p[1]) * inverse_)),
                std::int64_t(std::floor(double(p[2]) * inverse_))};
    }
    // The voxel number, or -1.
    std::int64_t find(const VoxelIndex& v) const
    {
        const std::uint64_t key = voxelKey(v);
        // Ends for an absent key too, because the table always has empty slots to stop at.
        for (std::uint64_t s = splitMix64(key) & mask_;; s = (s + 1) & mask_) {
            if (slots_[s] == 0) return -1;
            if (slots_[s] == key + 1) return numbers_[s];
        }
    }
    std::vector<VoxelIndex> voxels;
    std::vector<std::uint32_t> voxelOf;  // one per listed point, in list order

private:
    double inverse_;
    std::uint64_t mask_ = 0;
    std::vector<std::uint64_t> slots_;
    std::vector<std::uint32_t> numbers_;
};

// Sums over a voxel's points, with coordinates taken from the voxel's own lower corner; `normals`
// counts just the points that have a normal, so it can be less than n.
struct Moments {
    double n = 0, s[3] = {0, 0, 0}, ss[6] = {0, 0, 0, 0, 0, 0};  // xx, xy, xz, yy, yz, zz
    double normal[3] = {0, 0, 0}, normals = 0;
};

// (sigma1 - sigma2) / sigma1 and sigma3 / sigma1 of a covariance.
void shapeOf(const double c[6], double& linearity, double& scatter)
{
    double l[3];
    eigenvaluesSym3(c[0], c[1], c[2], c[3], c[4], c[5], l);
    // The square roots turn variances into spreads. The floor under the largest keeps the
    // divisions defined when all points coincide, and the zero floors catch small negative values
    // from rounding. Eigenvalues 4, 1 and 0.25 give spreads 2, 1 and 0.5, hence linearity 0.5 and
    // scatter 0.25.
    const double s1 = std::sqrt(std::max(l[0], 1e-12)), s2 = std::sqrt(std::max(l[1], 0.0)), s3 = std::sqrt(std::max(l[2], 0.0));
    linearity = (s1 - s2) / s1;
    scatter = s3 / s1;
}

// Parallel arrays with one entry per kept point. prepare leaves range and band empty; analyseScan
// fills them before any pass reads them.
struct Prepared {
    std::vector<Vec3f> points;  // relative to the centre
    std::vector<Vec3f> normals;  // zero when the point has none
    std::vector<std::uint8_t> hasNormal;
    std::vector<std::uint32_t> index;  // in the scan
    std::vector<float> range;
    std::vector<std::uint8_t> band;
};

Prepared prepare(const FoliageScan& scan)
{
    Prepared out;
    const auto* bytes = static_cast<const unsigned char*>(scan.points);
    const auto* nbytes = static_cast<const unsigned char*>(scan.normals);
    std::vector<std::array<double, 3>> kept;
    for (std::uint64_t i = 0; i < scan.count; ++i) {
        // Copied out bytewise, since the stride is in bytes and the scan's points are given
        // without a type.
        float p[3];
        std::memcpy(p, bytes + i * scan.stride, sizeof p);
        // A NaN x marks a point to be skipped. Positions in the kept arrays then no longer match
        // the scan's, which is why index records the original number.
        if (std::isnan(p[0])) continue;
        kept.push_back({p[0], p[1], p[2]});
        out.index.push_back(std::uint32_t(i));
        const unsigned char* r = nbytes + i * scan.normalStride;
        Vec3f n{0, 0, 0};
        bool has = false;
        // The fourth byte is a presence flag: zero means no normal. The other three are signed
        // components in steps of 1/127.
        if (r[3] != 0) {
            const double x = std::int8_t(r[0]) / 127.0, y = std::int8_t(r[1]) / 127.0, z = std::int8_t(r[2]) / 127.0;
            const double len = std::sqrt(x * x + y * y + z * z);
            // A vector too short to give a reliable direction counts as no normal: bytes 10, 10,
            // 10 have length 0.136 and are refused. Longer ones are scaled to unit length, which
            // the agreement measure relies on.
            if (len >= 0.2) n = {float(x / len), float(y / len), float(z / len)}, has = true;
        }
        out.normals.push_back(n);
        out.hasNormal.push_back(has);
    }
    double centre[3] = {scan.scanner[0], scan.scanner[1], scan.scanner[2]};
    // Without a scanner position the mean of the kept points stands in, so ranges are then
    // distances from that mean.
    if (std::isnan(centre[0])) {
        centre[0] = centre[1] = centre[2] = 0;
        for (const auto& p : kept)
            for (int a = 0; a < 3; ++a) centre[a] += p[a];
        // The lower bound of 1 avoids a division by zero when every point was skipped.
        for (double& c : centre) c /= double(std::max<std::size_t>(kept.size(), 1));
    }
    out.points.reserve(kept.size());
    for (const auto& p : kept) out.points.push_back({float(p[0] - centre[0]), float(p[1] - centre[1]), float(p[2] - centre[2])});
    return out;
}

// Marks by the shape test (per voxel of one band's edge, over the 27 voxels around).
void shapeTest(const Prepared& s, int band, double edge, const FoliageParams& prm, std::vector<std::uint8_t>& marks)
{
    // The grid takes the points of all bands, not just the one being judged, so a voxel at a
    // band's border still sees its whole neighbourhood.
    std::vector<std::uint32_t> all(s.points.size());
    std::iota(all.begin(), all.end(), 0u);
    const FoliageVoxelGrid grid(s.points, all, edge);
    std::vector<Moments> m(grid.voxels.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const VoxelIndex& v = grid.voxels[grid.voxelOf[i]];
        // Measured from the voxel's corner, the values stay between 0 and about one edge, so the
        // squares keep their precision however far the voxel is from the scanner.
        const double q[3] = {double(s.points[i][0]) - double(v.x) * edge, double(s.points[i][1]) - double(v.y) * edge,
                             double(s.points[i][2]) - double(v.z) * edge};
        Moments& t = m[grid.voxelOf[i]];
        t.n += 1;
        for (int a = 0; a < 3; ++a) t.s[a] += q[a];
        t.ss[0] += q[0] * q[0], t.ss[1] += q[0] * q[1], t.ss[2] += q[0] * q[2];
        t.ss[3] += q[1] * q[1], t.ss[4] += q[1] * q[2], t.ss[5] += q[2] * q[2];
        if (s.hasNormal[i]) {
            for (int a = 0; a < 3; ++a) t.normal[a] += s.normals[i][a];
            t.normals += 1;
        }
    }
    // -1 means not judged yet. A voxel is judged when the first point of this band is met in it
    // and the answer reused for the rest, so voxels without such points cost nothing.
    std::vector<std::int8_t> verdict(grid.voxels.size(), -1);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (s.band[i] != band) continue;
        const std::uint32_t vn = grid.voxelOf[i];
        if (verdict[vn] < 0) {
            const VoxelIndex& v = grid.voxels[vn];
            Moments sum;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const std::int64_t k = grid.find({v.x + dx, v.y + dy, v.z + dz});
                        if (k < 0) continue;
                        const Moments& t = m[std::size_t(k)];
                        // The step from the central voxel's corner to the neighbour's, needed to
                        // bring the neighbour's sums to one common origin.
                        const double d[3] = {dx * edge, dy * edge, dz * edge};
                        sum.n += t.n;
                        for (int a = 0; a < 3; ++a) sum.s[a] += t.s[a] + t.n * d[a];
                        static const int pa[6] = {0, 0, 0, 1, 1, 2}, pb[6] = {0, 1, 2, 1, 2, 2};
                        // Shifts the second moments without revisiting points, by (q + d)(q' + d')
                        // = qq' + qd' + q'd + dd' summed over them. For one point at 0.25 in the
                        // next voxel with edge 1: 0.0625 + 0.25 + 0.25 + 1 = 1.5625, which is 1.25
                        // squared.
                        for (int e = 0; e < 6; ++e)
                            sum.ss[e] += t.ss[e] + t.s[pa[e]] * d[pb[e]] + t.s[pb[e]] * d[pa[e]] + t.n * d[pa[e]] * d[pb[e]];
                        for (int a = 0; a < 3; ++a) sum.normal[a] += t.normal[a];
                        sum.normals += t.normals;
                    }
            bool foliage = false;
            // Both counts cover the whole 27-voxel neighbourhood, not the central voxel alone.
            // Sparser surroundings are judged not to be foliage.
            if (sum.n >= prm.minVoxelPoints && sum.normals >= 3) {
                const double mean[3] = {sum.s[0] / sum.n, sum.s[1] / sum.n, sum.s[2] / sum.n};
                const double c[6] = {sum.ss[0] / sum.n - mean[0] * mean[0], sum.ss[1] / sum.n - mean[0] * mean[1],
                                     sum.ss[2] / sum.n - mean[0] * mean[2], sum.ss[3] / sum.n - mean[1] * mean[1],
                                     sum.ss[4] / sum.n - mean[1] * mean[2], sum.ss[5] / sum.n - mean[2] * mean[2]};
                double linearity = 0, scatter = 0;
                shapeOf(c, linearity, scatter);
                // The length of the mean unit normal: 1 when all point the same way, 0 for two
                // opposite ones, and 0.577 for three at right angles to each other.
                const double agreement =
                    std::sqrt(sum.normal[0] * sum.normal[0] + sum.normal[1] * sum.normal[1] + sum.normal[2] * sum.normal[2]) /
                    sum.normals;
                foliage = linearity < prm.maxLinearity && scatter > prm.minScatter && agreement < prm.maxNormalAgreement;
            }
            verdict[vn] = foliage;
        }
        // Just this band's points are written, so the passes for the other bands keep their marks.
        marks[i] = std::uint8_t(verdict[vn]);
    }
}

// Decides each point anew from the share of marked points in the 27 voxels around it: an isolated
// mark can be lost and an unmarked point among marked ones gained. It reads marks and writes
// voted, so the order of points and bands does not influence the outcome.
void vote(const Prepared& s, int band, double edge, const FoliageParams& prm, const std::vector<std::uint8_t>& marks,
          std::vector<std::uint8_t>& voted)
{
    std::vector<std::uint32_t> all(s.points.size());
    std::iota(all.begin(), all.end(), 0u);
    const FoliageVoxelGrid grid(s.points, all, edge);
    std::vector<std::uint32_t> total(grid.voxels.size(), 0), marked(grid.voxels.size(), 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ++total[grid.voxelOf[i]];
        marked[grid.voxelOf[i]] += marks[i];
    }
    std::vector<std::int8_t> decision(grid.voxels.size(), -1);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (s.band[i] != band) continue;
        const std::uint32_t vn = grid.voxelOf[i];
        if (decision[vn] < 0) {
            const VoxelIndex& v = grid.voxels[vn];
            double T = 0, F = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const std::int64_t k = grid.find({v.x + dx, v.y + dy, v.z + dz});
                        if (k < 0) continue;
                        T += total[std::size_t(k)];
                        F += marked[std::size_t(k)];
                    }
            // A share exactly at the limit passes: with voteShare 0.5, 20 marked of 40 points are
            // enough.
            decision[vn] = T > 0 && F >= prm.voteShare * T;
        }
        voted[i] = std::uint8_t(decision[vn]);
    }
}

// Halves the path while climbing, pointing visited entries at their grandparents, so later
// searches are shorter.
std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t v)
{
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
}

// Joins voxels that touch by face, edge or corner into clusters, then keeps those that pass the
// tests on count, extent and linearity. Only voted points enter the grid, so unvoted points never
// bridge two clusters.
void keepClusters(const Prepared& s, const FoliageParams& prm, const std::vector<std::uint8_t>& voted, FoliageScanResult& out)
{
    std::vector<std::uint32_t> listed;
    for (std::uint32_t i = 0; i < voted.size(); ++i)
        if (voted[i]) listed.push_back(i);
    if (listed.empty()) return;
    const FoliageVoxelGrid grid(s.points, listed, prm.clusterCell);
    std::vector<std::uint32_t> parent(grid.voxels.size());
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::uint32_t v = 0; v < grid.voxels.size(); ++v) {
        const VoxelIndex& at = grid.voxels[v];
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    if (!dx && !dy && !dz) continue;
                    const std::int64_t k = grid.find({at.x + dx, at.y + dy, at.z + dz});
                    if (k < 0) continue;
                    const std::uint32_t a = findRoot(parent, v), b = findRoot(parent, std::uint32_t(k));
                    // The smaller number always becomes the root, so parent links only lead
                    // downward and cannot form a cycle.
                    if (a != b) parent[std::max(a, b)] = std::min(a, b);
                }
    }
    std::vector<std::int64_t> clusterOfRoot(grid.voxels.size(), -1);
    std::vector<std::vector<std::uint32_t>> clusters;
    for (std::size_t n = 0; n < listed.size(); ++n) {
        const std::uint32_t root = findRoot(parent, grid.voxelOf[n]);
        if (clusterOfRoot[root] < 0) clusterOfRoot[root] = std::int64_t(clusters.size()), clusters.emplace_back();
        clusters[std::size_t(clusterOfRoot[root])].push_back(listed[n]);
    }
    for (const std::vector<std::uint32_t>& c : clusters) {
        const double n = double(c.size());
        std::vector<float> ranges;
        ranges.reserve(c.size());
        for (const std::uint32_t i : c) ranges.push_back(s.range[i]);
        // Partial ordering is enough for the median; with an even count it is the upper of the
        // middle two.
        std::nth_element(ranges.begin(), ranges.begin() + std::ptrdiff_t(c.size() / 2), ranges.end());
        const double m = ranges[c.size() / 2];
        // Distant clusters are sampled more thinly, so the demands shrink with the median range
        // but never grow for near ones. With a reference range of 20 and a median of 40, k is 0.5:
        // a quarter of the points is required, though not less than the floor, and about 0.71 of
        // the extent. The 0.1 guards against a range of zero.
        const double k = std::min(prm.referenceRange / std::max(m, 0.1), 1.0);
        if (n < std::max(prm.minClusterPoints * k * k, prm.minClusterPointsFloor)) continue;
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        // Taking differences from one of the cluster's own points keeps the sums small; the
        // covariance does not depend on the origin chosen.
        const Vec3f& o = s.points[c[0]];
        double sum[3] = {0, 0, 0}, sq[6] = {0, 0, 0, 0, 0, 0};
        for (const std::uint32_t i : c) {
            const Vec3f& p = s.points[i];
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], double(p[a])), hi[a] = std::max(hi[a], double(p[a]));
            const double d[3] = {double(p[0]) - o[0], double(p[1]) - o[1], double(p[2]) - o[2]};
            for (int a = 0; a < 3; ++a) sum[a] += d[a];
            sq[0] += d[0] * d[0], sq[1] += d[0] * d[1], sq[2] += d[0] * d[2], sq[3] += d[1] * d[1], sq[4] += d[1] * d[2],
                sq[5] += d[2] * d[2];
        }
        const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        if (extent < prm.minClusterExtent * std::sqrt(k)) continue;
        const double mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
        const double cov[6] = {sq[0] / n - mean[0] * mean[0], sq[1] / n - mean[0] * mean[1], sq[2] / n - mean[0] * mean[2],
                               sq[3] / n - mean[1] * mean[1], sq[4] / n - mean[1] * mean[2], sq[5] / n - mean[2] * mean[2]};
        double linearity = 0, scatter = 0;
        shapeOf(cov, linearity, scatter);
        if (linearity > prm.maxClusterLinearity) continue;
        ++out.clusters;
        // Translated back from kept positions to the scan's own point numbers.
        for (const std::uint32_t i : c) out.points.push_back(s.index[i]);
    }
    // Clusters were appended one after another, so their indices interleave until sorted. No index
    // repeats, as a point belongs to one cluster.
    std::sort(out.points.begin(), out.points.end());
}

void analyseScan(const FoliageScan& scan, const FoliageParams& prm, const std::atomic<bool>* cancel, FoliageScanResult& out)
{
    Prepared s = prepare(scan);
    if (s.points.empty()) return;
    s.range.resize(s.points.size());
    s.band.resize(s.points.size());
    bool inBand[3] = {false, false, false};
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        const Vec3f& p = s.points[i];
        s.range[i] = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A range exactly on a limit belongs to the farther band. The far limit is tested first,
        // since far ranges would pass the middle test as well.
        s.band[i] = s.range[i] >= prm.farRange ? 2 : s.range[i] >= prm.midRange ? 1 : 0;
        inBand[s.band[i]] = true;
    }
    // Polled between passes only, so a running pass finishes first. A null flag means the run
    // cannot be cancelled.
    auto stop = [cancel] { return cancel && cancel->load(); };
    std::vector<std::uint8_t> marks(s.points.size(), 0);
    for (int band = 0; band < 3; ++band) {
        if (!inBand[band]) continue;
        if (stop()) return;
        shapeTest(s, band, prm.shapeCells[band], prm, marks);
    }
    // Counted before the vote and the cluster tests, so it can differ from the final number of
    // points either way.
    out.candidates = std::uint64_t(std::count(marks.begin(), marks.end(), 1));
    std::vector<std::uint8_t> voted(s.points.size(), 0);
    for (int band = 0; band < 3; ++band) {
        if (!inBand[band]) continue;
        if (stop()) return;
        vote(s, band, prm.voteCells[band], prm, marks, voted);
    }
    keepClusters(s, prm, voted, out);
}

}  // namespace

// Gives the eigenvalues in descending order, which shapeOf relies on, by the trigonometric closed
// form for symmetric 3 x 3 matrices.
void eigenvaluesSym3(double xx, double xy, double xz, double yy, double yz, double zz, double out[3])
{
    // A practically diagonal matrix already shows its eigenvalues. Handling it apart also keeps p
    // from being zero below, as it would be for equal diagonal entries.
    const double off = xy * xy + xz * xz + yz * yz;
    if (off <= 1e-30) {
        out[0] = xx, out[1] = yy, out[2] = zz;
        std::sort(out, out + 3, [](double a, double b) { return a > b; });
        return;
    }
    const double q = (xx + yy + zz) / 3;
    // q is the mean eigenvalue and p the scale that brings the shifted matrix to a standard form.
    // For xx = yy = 2, zz = 1, xy = 1: q = 5/3, p = 2/3, r = 1 and phi = 0, giving 3, 1 and 1.
    const double p = std::sqrt(((xx - q) * (xx - q) + (yy - q) * (yy - q) + (zz - q) * (zz - q) + 2 * off) / 6);
    const double b00 = (xx - q) / p, b11 = (yy - q) / p, b22 = (zz - q) / p, b01 = xy / p, b02 = xz / p, b12 = yz / p;
    const double det = b00 * (b11 * b22 - b12 * b12) - b01 * (b01 * b22 - b12 * b02) + b02 * (b01 * b12 - b11 * b02);
    // Rounding can push the value slightly past 1 or -1, where acos would return NaN.
    const double r = std::clamp(det / 2, -1.0, 1.0);
    const double phi = std::acos(r) / 3;
    out[0] = q + 2 * p * std::cos(phi);
    out[2] = q + 2 * p * std::cos(phi + 2 * M_PI / 3);
    // The eigenvalues add up to the trace, 3q, so the middle one follows without another cosine.
    out[1] = 3 * q - out[0] - out[2];
}

// Fills one result per scan, in the order of the scans. Returns false with report.error set on
// cancellation or when a thread cannot be started; results may then be partly filled.
bool detectFoliage(const std::vector<FoliageScan>& scans, const FoliageParams& params, const std::atomic<bool>* cancel,
                   std::atomic<float>* progress, std::vector<FoliageScanResult>& results, FoliageReport& report)
{
    const auto start = std::chrono::steady_clock::now();
    results.assign(scans.size(), FoliageScanResult{});
    report = {};
    const int hardware = std::max(1, int(platform::cpusThisProcessMayRunOn()));
    const int threads = params.threads >= 1 ? params.threads : hardware;
    // A scan is never split, so more workers than scans would be idle: 3 scans on 16 processors
    // use 3.
    const int workers = std::min(std::max<int>(int(scans.size()), 1), threads);
    std::atomic<std::size_t> next{0}, done{0};
    auto worker = [&] {
        for (;;) {
            if (cancel && cancel->load()) return;
            const std::size_t g = next.fetch_add(1);
            if (g >= scans.size()) return;
            const FoliageScan& scan = scans[g];
            const bool hasPoints = scan.points && scan.count > 0;
            if (hasPoints && scan.normals) analyseScan(scan, params, cancel, results[g]);
            else if (hasPoints) results[g].noNormals = true;
            // Scans passed over for lack of points or normals count as finished too, so progress
            // reaches 1 when all are through.
            const std::size_t finished = done.fetch_add(1) + 1;
            if (progress) progress->store(float(double(finished) / double(scans.size())));
        }
    };
    {
        // What a worker throws is thrown here once all of them have ended.
        JoinedThreads pool;
        pool.reserve(std::size_t(workers));
        try {
            // Starts at 1 because the calling thread works as well; with one worker no thread is
            // started.
            for (int w = 1; w < workers; ++w) pool.start(worker);
        } catch (const std::system_error& e) {
            // The workers use this function's local variables by reference, so the ones already
            // started must be made to stop and be joined before returning.
            next.store(scans.size());  // the started ones end after the scan they are on
            pool.joinAndRethrow();
            report.error = std::string("the detection threads could not be started (") + e.what() + ")";
            return false;
        }
        worker();
        pool.joinAndRethrow();
    }
    // Tested after the join, so a cancel that arrives during the last scan still fails the call
    // and leaves the totals below unfilled.
    if (cancel && cancel->load()) {
        report.error = "cancelled";
        return false;
    }
    for (std::size_t g = 0; g < scans.size(); ++g) {
        if (results[g].noNormals) ++report.scansWithoutNormals;
        // Scans without normals add nothing to the totals, which keeps report.points comparable
        // with report.foliagePoints.
        if (!scans[g].normals) continue;
        ++report.scansWithNormals;
        report.points += scans[g].count;
        report.foliagePoints += results[g].points.size();
        report.clusters += results[g].clusters;
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

}  // namespace zelt
