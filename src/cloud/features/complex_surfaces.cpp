/*
 * Groups candidate points into connected clumps of voxels and keeps those whose normals point in
 * clearly different directions. Points get a packed voxel key and are sorted by it, so each voxel
 * is a run in the sorted pairs. A flood fill joins touching voxels into components, and a tensor
 * of each component's normals decides whether it is kept and as what kind. Kept surfaces are
 * ordered by size, and a point's label is the index of its surface in that list.
 */
#include "cloud/features/complex_surfaces.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/cancellable_sort.h"
#include "cloud/features/eigen_sym3.h"
#include "cloud/features/normal_groups.h"
#include "core/refusal.h"

namespace zelt {

const char* complexKindName(int kind)
{
    static const char* names[] = {"corner / object", "vertical (column, edge)", "edge"};
    return names[std::clamp(kind, 0, 2)];
}

namespace {

constexpr std::int64_t kKeyCells = std::int64_t(1) << 21;

// Cell numbers must lie in 0 to 2^21 - 1, or their bits run into the next axis. Cell (0, 1, 2)
// packs to 2097152 + 2 = 2097154.
std::uint64_t packKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return (std::uint64_t(x) << 42) | (std::uint64_t(y) << 21) | std::uint64_t(z);
}

// first and count mark a run in the sorted pairs; label is the component, -1 until the flood fill
// reaches the voxel.
struct Voxel {
    std::uint64_t key;
    std::uint32_t first;
    std::uint32_t count;
    int label;
};

// tensor sums the outer product of each normal with itself, so a normal and its opposite count the
// same. The box starts inside out so that the first point sets it.
struct Accumulator {
    std::uint64_t points = 0;
    std::uint32_t voxels = 0;
    double sum[3] = {0, 0, 0};
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    double tensor[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// Wipes partial labels and surfaces, so a cancelled run leaves no half-made result behind.
bool fail(std::vector<std::uint8_t>& labels, std::vector<ComplexSurface>& surfaces, std::string* err, const char* text)
{
    std::fill(labels.begin(), labels.end(), kGroupNone);
    surfaces.clear();
    return refuse(err, text);
}

}  // namespace

bool findComplexSurfaces(const std::vector<float>& positions, const std::vector<float>& normals, float voxel,
                         std::uint64_t minPoints, float minSpread, int maxSurfaces, std::vector<std::uint8_t>& labels,
                         std::vector<ComplexSurface>& surfaces, CancelProgress* control, std::string* err,
                         std::uint64_t* outOfRange)
{
    const std::size_t n = positions.size() / 3;
    labels.assign(n, kGroupNone);
    surfaces.clear();
    if (outOfRange) *outOfRange = 0;
    if (n == 0 || normals.size() != positions.size()) return refuse(err, "no candidate points");
    voxel = std::max(voxel, 0.005f);
    minPoints = std::max<std::uint64_t>(minPoints, 10);
    // Surface ranks are written into byte labels at the end, so this limit must stay within a
    // byte.
    maxSurfaces = std::clamp(maxSurfaces, 1, 250);

    // Keys count from the lowest corner of the candidates, so clouds far from their coordinates' origin still fit.
    float base[3] = {1e30f, 1e30f, 1e30f};
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelRequestedEvery(i, control)) return fail(labels, surfaces, err, "cancelled");
        for (int a = 0; a < 3; ++a)
            if (std::isfinite(positions[i * 3 + std::size_t(a)])) base[a] = std::min(base[a], std::floor(positions[i * 3 + std::size_t(a)] / voxel));
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    pairs.reserve(n);
    std::uint64_t skipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelRequestedEvery(i, control)) return fail(labels, surfaces, err, "cancelled");
        std::int64_t k[3];
        bool fits = true;
        for (int a = 0; a < 3; ++a) {
            const float f = std::floor(positions[i * 3 + std::size_t(a)] / voxel) - base[a];
            // Written as a negated test so that NaN, which fails both comparisons, is skipped as
            // well.
            if (!(f >= 0 && f < float(kKeyCells))) {
                fits = false;
                break;
            }
            k[a] = std::int64_t(f);
        }
        if (!fits) {
            ++skipped;
            continue;
        }
        pairs.emplace_back(packKey(k[0], k[1], k[2]), std::uint32_t(i));
    }
    if (outOfRange) *outOfRange = skipped;
    if (!sortUnlessCancelled(pairs.begin(), pairs.end(), control) || cancelRequested(control))
        return fail(labels, surfaces, err, "cancelled");
    storeProgress(control, 0.2f);

    std::vector<Voxel> voxels;
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t j = i;
        while (j < pairs.size() && pairs[j].first == pairs[i].first) ++j;
        // A voxel with a single point is dropped: the point stays unlabelled and cannot bridge two
        // components. The keys 5, 5, 9 give one voxel with first 0 and count 2. Voxels come out in
        // ascending key order, which findVoxel needs.
        if (j - i >= 2) voxels.push_back(Voxel{pairs[i].first, std::uint32_t(i), std::uint32_t(j - i), -1});
        i = j;
    }
    auto findVoxel = [&](std::uint64_t key) -> std::int64_t {
        auto it = std::lower_bound(voxels.begin(), voxels.end(), key, [](const Voxel& v, std::uint64_t k) { return v.key < k; });
        return (it != voxels.end() && it->key == key) ? it - voxels.begin() : -1;
    };
    const std::uint64_t mask = std::uint64_t(kKeyCells - 1);
    int components = 0;
    std::vector<std::size_t> stack;
    for (std::size_t v = 0; v < voxels.size(); ++v) {
        if (voxels[v].label != -1) continue;
        if (cancelRequested(control)) return fail(labels, surfaces, err, "cancelled");
        const int label = components++;
        voxels[v].label = label;
        stack.push_back(v);
        for (std::size_t visited = 1; !stack.empty(); ++visited) {
            if (cancelRequestedEvery(visited, control, 0xFFF)) return fail(labels, surfaces, err, "cancelled");
            const std::size_t at = stack.back();
            stack.pop_back();
            const std::int64_t x = std::int64_t(voxels[at].key >> 42), y = std::int64_t((voxels[at].key >> 21) & mask),
                               z = std::int64_t(voxels[at].key & mask);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        if (!dx && !dy && !dz) continue;
                        const std::int64_t nx = x + dx, ny = y + dy, nz = z + dz;
                        // A cell number outside the range would spill into another axis and could
                        // match the key of an unrelated voxel.
                        if (nx < 0 || ny < 0 || nz < 0 || nx >= kKeyCells || ny >= kKeyCells || nz >= kKeyCells) continue;
                        const std::int64_t w = findVoxel(packKey(nx, ny, nz));
                        if (w >= 0 && voxels[std::size_t(w)].label == -1) {
                            // Labelled when pushed, not when popped, so no voxel enters the stack
                            // twice.
                            voxels[std::size_t(w)].label = label;
                            stack.push_back(std::size_t(w));
                        }
                    }
        }
    }
    storeProgress(control, 0.6f);

    std::vector<Accumulator> acc(static_cast<std::size_t>(components));
    for (std::size_t vi = 0; vi < voxels.size(); ++vi) {
        if (cancelRequestedEvery(vi, control, 0xFFFF)) return fail(labels, surfaces, err, "cancelled");
        const Voxel& v = voxels[vi];
        Accumulator& a = acc[std::size_t(v.label)];
        ++a.voxels;
        for (std::uint32_t j = v.first; j < v.first + v.count; ++j) {
            const std::size_t p = pairs[j].second;
            const float* x = &positions[p * 3];
            const float* nn = &normals[p * 3];
            ++a.points;
            for (int k = 0; k < 3; ++k) {
                a.sum[k] += x[k];
                a.lo[k] = std::min(a.lo[k], x[k]);
                a.hi[k] = std::max(a.hi[k], x[k]);
            }
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) a.tensor[r * 3 + c] += double(nn[r]) * nn[c];
        }
    }
    struct Kept {
        int component;
        ComplexSurface surface;
    };
    std::vector<Kept> kept;
    for (int c = 0; c < components; ++c) {
        const Accumulator& a = acc[std::size_t(c)];
        if (a.points < minPoints) continue;
        double t[9];
        // Dividing by the count makes the eigenvalues of unit normals sum to 1 whatever the
        // component's size: a flat patch gives 1, 0, 0, two equal faces at right angles 0.5, 0.5,
        // 0, and three such faces a third each.
        for (int i = 0; i < 9; ++i) t[i] = a.tensor[i] / double(a.points);
        double values[3], vectors[9];
        eigenSym3(t, values, vectors);
        int order[3] = {0, 1, 2};
        std::stable_sort(order, order + 3, [&](int l, int r) { return values[l] > values[r]; });
        // The middle eigenvalue is near 0 when the normals share one line, so a positive minSpread
        // drops flat components here.
        if (minSpread > float(values[order[1]])) continue;
        ComplexSurface s;
        s.pointCount = std::uint32_t(a.points);
        s.voxelCount = a.voxels;
        for (int k = 0; k < 3; ++k) {
            s.centroid[k] = float(a.sum[k] / double(a.points));
            s.boxMin[k] = a.lo[k];
            s.boxMax[k] = a.hi[k];
            s.eigenvalues[k] = float(values[order[k]]);
            // The direction the normals cover least; for two flat faces meeting in an edge it runs
            // along that edge.
            s.axis[k] = float(vectors[k * 3 + order[2]]);
        }
        // A smallest eigenvalue of 0.1 or more means the normals spread in all three directions.
        // Otherwise the axis decides: |z| above 0.8 is within about 37 degrees of vertical.
        s.kind = s.eigenvalues[2] >= 0.1f ? CornerOrObject : (std::fabs(s.axis[2]) > 0.8f ? Vertical : Edge);
        kept.push_back(Kept{c, s});
    }
    // Largest first, so the cut below drops the smallest; equal sizes keep the order in which
    // their components were found.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.surface.pointCount > b.surface.pointCount; });
    if (kept.size() > std::size_t(maxSurfaces)) kept.resize(std::size_t(maxSurfaces));
    // Maps a component to its place in surfaces; -1 marks a dropped one, whose points keep
    // kGroupNone.
    std::vector<int> rank(std::size_t(components), -1);
    for (std::size_t r = 0; r < kept.size(); ++r) {
        rank[std::size_t(kept[r].component)] = int(r);
        surfaces.push_back(kept[r].surface);
    }
    for (const Voxel& v : voxels) {
        const int r = rank[std::size_t(v.label)];
        if (r < 0) continue;
        for (std::uint32_t j = v.first; j < v.first + v.count; ++j) labels[pairs[j].second] = std::uint8_t(r);
    }
    storeProgress(control, 1.0f);
    return true;
}

}  // namespace zelt
