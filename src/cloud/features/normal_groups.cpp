/*
 * Gathers points into direction clusters by their normals, then cuts each cluster into planes by
 * the points' heights along its direction. The bins serve to find dense directions and to skip
 * distant ones; membership itself is tested on the single normal. A point taken by one cluster is
 * closed to later ones, so the order of seeding decides who gets a shared point. Plane candidates
 * hold their members until all are ranked by size, because a label is the group's rank. A cancel
 * noticed on the way goes through fail, which clears whatever was found.
 */
#include "cloud/features/normal_groups.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cloud/features/cancellable_sort.h"
#include "core/refusal.h"

namespace zelt {

// The largest component picks the face, and the other two divided by it, now in -1..1, pick row
// and column. With B = 8, (0, 0, 1) is face 4, row 4, column 4: 8 * (8 * 4 + 4) + 4 = 292.
int normalBin(float nx, float ny, float nz, int B)
{
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    int face;
    float u, v, big;
    if (ax >= ay && ax >= az) {
        face = nx < 0 ? 1 : 0;
        big = ax;
        u = ny;
        v = nz;
    } else if (ay >= az) {
        face = ny < 0 ? 3 : 2;
        big = ay;
        u = nx;
        v = nz;
    } else {
        face = nz < 0 ? 5 : 4;
        big = az;
        u = nx;
        v = ny;
    }
    // A zero normal, or one with a NaN component, has no direction (and 0/0 would reach an undefined cast).
    if (!(big > 0) || !std::isfinite(big) || !std::isfinite(u) || !std::isfinite(v)) return -1;
    u /= big;
    v /= big;
    const float fb = float(B);
    // A component equal to the largest gives u = 1 and so row B, one past the end; the clamp
    // brings it back to B - 1.
    const int row = std::clamp(int(std::trunc(fb * 0.5f * (u + 1))), 0, B - 1);
    const int col = std::clamp(int(std::trunc(fb * 0.5f * (v + 1))), 0, B - 1);
    return B * (B * face + row) + col;
}

namespace {

struct Cluster {
    double d[3];
    std::vector<std::uint32_t> members;
};

// A plane waiting to be ranked; its points get their labels once its place is known.
struct Candidate {
    FlatGroup group;
    std::vector<std::uint32_t> members;
};

// The inverse of normalBin for a cell's middle, so rowAxis and colAxis must match the u and v
// chosen there. With B = 8, face 4, row 4 and column 4 give (0.125, 0.125, 1) before scaling to
// unit length.
void binCentre(int face, int row, int col, int B, float out[3])
{
    const int axis = face / 2;
    const float s = (face % 2) ? -1.0f : 1.0f;
    const int rowAxis = axis == 0 ? 1 : 0;
    const int colAxis = axis == 2 ? 1 : 2;
    float v[3] = {0, 0, 0};
    v[axis] = s;
    v[rowAxis] = (float(row) + 0.5f) * 2 / float(B) - 1;
    v[colAxis] = (float(col) + 0.5f) * 2 / float(B) - 1;
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int a = 0; a < 3; ++a) out[a] = v[a] / len;
}

bool fail(std::vector<std::uint8_t>& labels, std::vector<FlatGroup>& groups, std::string* err, const char* text)
{
    std::fill(labels.begin(), labels.end(), kGroupNone);
    groups.clear();
    return refuse(err, text);
}

}  // namespace

bool growNormalGroups(const std::vector<float>& positions, const std::vector<float>& normals, float angleDeg,
                      float planeDistance, std::uint64_t minGroupSize, int maxGroups, std::vector<std::uint8_t>& labels,
                      std::vector<FlatGroup>& groups, CancelProgress* control, std::string* err, int* directionCount)
{
    labels.assign(normals.size() / 3, kGroupNone);
    groups.clear();
    if (directionCount) *directionCount = 0;
    const std::size_t n = positions.size() / 3;
    if (n == 0 || normals.size() != positions.size()) return refuse(err, "no points to group");
    angleDeg = std::clamp(angleDeg, 1.0f, 45.0f);
    planeDistance = std::max(planeDistance, 0.0001f);
    minGroupSize = std::max<std::uint64_t>(minGroupSize, 1);
    maxGroups = std::clamp(maxGroups, 1, 250);
    const double theta = double(angleDeg) * std::numbers::pi / 180;
    const double cosTight = std::cos(theta);
    // Cells follow the angle: 10 degrees gives 18 a side, 45 is raised to 8 and 1 is held to 96.
    const int B = std::clamp(int(std::ceil(180.0 / angleDeg)), 8, 96);
    // Half a cell's diagonal is sqrt(2) / B on the cube, so the wider angle keeps bins whose
    // centre is outside the cone but whose edge is inside. At 10 degrees and B = 18 that adds
    // about 4.5 degrees.
    const double cosLoose = std::cos(std::min(std::numbers::pi, theta + std::sqrt(2.0) / B));

    const int bins = 6 * B * B;
    std::vector<float> centres(std::size_t(bins) * 3);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < B; ++r)
            for (int c = 0; c < B; ++c) binCentre(f, r, c, B, &centres[std::size_t(B * (B * f + r) + c) * 3]);
    std::vector<int> binOf(n);
    std::vector<std::uint32_t> binCount(std::size_t(bins) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelRequestedEvery(i, control)) return fail(labels, groups, err, "cancelled");
        binOf[i] = normalBin(normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2], B);
        if (binOf[i] >= 0) ++binCount[std::size_t(binOf[i])];
    }
    // Running sums turn counts into ranges of byBin: counts 2, 0, 3 give starts 0, 2, 2, 5. The
    // extra last entry closes the final bin.
    std::vector<std::uint32_t> binStart(std::size_t(bins) + 1, 0);
    for (int b = 0; b < bins; ++b) binStart[std::size_t(b) + 1] = binStart[std::size_t(b)] + binCount[std::size_t(b)];
    std::vector<std::uint32_t> byBin(binStart[std::size_t(bins)]);
    {
        std::vector<std::uint32_t> fill(binStart.begin(), binStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (binOf[i] >= 0) byBin[fill[std::size_t(binOf[i])]++] = std::uint32_t(i);
    }
    // Counts the unassigned points of a bin; byBin itself is not compacted, so the gathering loop
    // also tests assigned.
    std::vector<std::uint32_t> remaining(binCount.begin(), binCount.end() - 1);
    std::vector<std::uint8_t> exhausted(std::size_t(bins), 0), assigned(n, 0);

    std::vector<Cluster> clusters;
    std::uint64_t assignedCount = 0;
    int failures = 0;
    std::vector<std::uint32_t> members;
    while (clusters.size() < 1000) {
        if (cancelRequested(control)) return fail(labels, groups, err, "cancelled");
        int seed = -1;
        for (int b = 0; b < bins; ++b)
            if (!exhausted[std::size_t(b)] && remaining[std::size_t(b)] > 0 &&
                (seed < 0 || remaining[std::size_t(b)] > remaining[std::size_t(seed)]))
                seed = b;
        if (seed < 0) break;
        double d[3] = {centres[std::size_t(seed) * 3], centres[std::size_t(seed) * 3 + 1], centres[std::size_t(seed) * 3 + 2]};
        // The first three passes move d to the mean of the normals they catch. The fourth leaves d
        // alone, so the members kept are those within the angle of the direction stored.
        for (int pass = 0; pass < 4; ++pass) {
            members.clear();
            double sum[3] = {0, 0, 0};
            for (int b = 0; b < bins; ++b) {
                if (remaining[std::size_t(b)] == 0) continue;
                const float* c = &centres[std::size_t(b) * 3];
                if (c[0] * d[0] + c[1] * d[1] + c[2] * d[2] < cosLoose) continue;
                if (cancelRequested(control)) return fail(labels, groups, err, "cancelled");
                for (std::uint32_t j = binStart[std::size_t(b)]; j < binStart[std::size_t(b) + 1]; ++j) {
                    const std::uint32_t p = byBin[j];
                    if (assigned[p]) continue;
                    const float* nn = &normals[std::size_t(p) * 3];
                    if (nn[0] * d[0] + nn[1] * d[1] + nn[2] * d[2] < cosTight) continue;
                    members.push_back(p);
                    for (int a = 0; a < 3; ++a) sum[a] += nn[a];
                }
            }
            if (pass < 3) {
                const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                if (len > 1e-12)
                    for (int a = 0; a < 3; ++a) d[a] = sum[a] / len;
            }
        }
        if (members.size() < minGroupSize) {
            // The failed bin is not a seed again, though its points can still join another
            // cluster. Three failures in a row end the search, and each round either retires a bin
            // or assigns points, so the loop ends.
            exhausted[std::size_t(seed)] = 1;
            if (++failures >= 3) break;
            continue;
        }
        failures = 0;
        for (std::uint32_t p : members) {
            assigned[p] = 1;
            --remaining[std::size_t(binOf[p])];
        }
        assignedCount += members.size();
        clusters.push_back(Cluster{{d[0], d[1], d[2]}, members});
        storeProgress(control, float(0.6 * double(assignedCount) / double(n)));
    }
    if (directionCount) *directionCount = int(clusters.size());

    std::vector<Candidate> found;
    // A slab with fewer points than this ends a plane: 20 for a minGroupSize of 1000, 5 for 250 or
    // less.
    const std::uint64_t minRun = std::max<std::uint64_t>(5, minGroupSize / 50);
    std::vector<std::pair<float, std::uint32_t>> pairs;
    std::vector<double> slabs;
    for (std::size_t ci = 0; ci < clusters.size(); ++ci) {
        if (cancelRequested(control)) return fail(labels, groups, err, "cancelled");
        const Cluster& cl = clusters[ci];
        pairs.clear();
        for (std::uint32_t p : cl.members) {
            const float* x = &positions[std::size_t(p) * 3];
            pairs.emplace_back(float(cl.d[0] * x[0] + cl.d[1] * x[1] + cl.d[2] * x[2]), p);
        }
        if (!sortUnlessCancelled(pairs.begin(), pairs.end(), control)) return fail(labels, groups, err, "cancelled");
        const double width = planeDistance;
        const double h0 = pairs.front().first;
        slabs.resize(pairs.size());
        // Slabs count from the lowest height: with h0 1.00 and width 0.02, a height of 1.05 is in
        // slab 2.
        for (std::size_t i = 0; i < pairs.size(); ++i) slabs[i] = std::floor((double(pairs[i].first) - h0) / width);
        // The end of the slab starting at i.
        auto slabEnd = [&](std::size_t i) {
            std::size_t j = i;
            while (j < pairs.size() && slabs[j] == slabs[i]) ++j;
            return j;
        };
        std::size_t start = 0;
        while (start < pairs.size()) {
            std::size_t end = start;
            double lastSlab = 0;
            bool any = false;
            // Extends the run over adjacent, well-filled slabs. With minRun 5 and slab counts 40,
            // 60, 3, 50 the runs are the first two slabs (100 points) and the last (50).
            while (end < pairs.size()) {
                const std::size_t next = slabEnd(end);
                if (any && slabs[end] != lastSlab + 1) break;
                if (next - end < minRun) break;
                lastSlab = slabs[end];
                any = true;
                end = next;
            }
            if (end == start) {
                start = slabEnd(start);
                continue;
            }
            if (end - start < minGroupSize) {
                start = end;
                continue;
            }
            Candidate cand;
            FlatGroup& g = cand.group;
            for (int a = 0; a < 3; ++a) g.direction[a] = float(cl.d[a]);
            double sumH = 0;
            for (std::size_t i = start; i < end; ++i) sumH += pairs[i].first;
            const double count = double(end - start);
            const double offset = sumH / count;
            double var = 0, ang = 0;
            for (std::size_t i = start; i < end; ++i) {
                const double dh = pairs[i].first - offset;
                var += dh * dh;
                const float* nn = &normals[std::size_t(pairs[i].second) * 3];
                // Rounding can push the dot product of unit vectors just past 1, where acos gives
                // NaN.
                const double dot = std::clamp(nn[0] * cl.d[0] + nn[1] * cl.d[1] + nn[2] * cl.d[2], -1.0, 1.0);
                const double a = std::acos(dot);
                ang += a * a;
                cand.members.push_back(pairs[i].second);
            }
            g.offset = float(offset);
            g.pointCount = std::uint32_t(end - start);
            g.thickness = float(std::sqrt(var / count));
            g.spreadDeg = float(std::sqrt(ang / count) * 180 / std::numbers::pi);
            g.directionIndex = std::uint16_t(std::min<std::size_t>(ci, 65535));
            found.push_back(std::move(cand));
            start = end;
        }
        storeProgress(control, float(0.6 + 0.35 * double(ci + 1) / double(std::max<std::size_t>(1, clusters.size()))));
    }
    // Ranking comes before the cut to maxGroups so the smallest are dropped; equal sizes keep the
    // order found.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.group.pointCount > b.group.pointCount; });
    if (found.size() > std::size_t(maxGroups)) found.resize(std::size_t(maxGroups));
    for (std::size_t i = 0; i < found.size(); ++i) {
        // At most 250 groups means ranks up to 249, clear of kGroupNone, which points of dropped
        // groups keep.
        for (std::uint32_t p : found[i].members) labels[p] = std::uint8_t(i);
        groups.push_back(found[i].group);
    }
    storeProgress(control, 1.0f);
    return true;
}

}  // namespace zelt
