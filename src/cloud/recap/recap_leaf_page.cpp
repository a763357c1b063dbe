/*
 * Encodes the points of one octree leaf into page bytes and a fixed-size leaf record. Thinning
 * picks the kept points, which are then held as coordinates relative to the frame centre; the
 * subdivision derives the codes from them, and the shuffle decides the order of their records.
 * After thinning, indices count kept points rather than points of the leaf. The scratch area is
 * overwritten by each call and only saves allocations, so two threads must not share one. The
 * caller has to look at page.fits before using the bytes or the record.
 */
#include "cloud/recap/recap_leaf_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cloud/pack/pack_bytes.h"
#include "cloud/recap/recap_rcs_format.h"

namespace zelt::recap {
namespace {

using pack::storeU32;
using pack::storeU64;

constexpr int kSubdivisionLevels = 12;  // levels 0 to 11; level 12 stays empty

void storeF64(unsigned char* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    storeU64(p, bits);
}

// Rounds towards minus infinity, where C++ division truncates towards zero. With a spacing of 5,
// truncation would put -4 to 4 into one double-width cell; here -4 falls in cell -1 and 4 in cell
// 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The mixing step of SplitMix64 only; the caller advances the state between calls.
std::uint64_t splitMix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Metres to whole millimetres: 1.2346 becomes 1235. Values below the cube, and NaN through the
// negated test, become 0, and large ones stop at kQuantMax.
std::uint32_t quantise(double v)
{
    const double q = std::nearbyint(v * 1000.0);
    if (!(q > 0)) return 0;
    return q > double(kQuantMax) ? kQuantMax : static_cast<std::uint32_t>(q);
}

}  // namespace

void encodeLeafPage(std::span<const WPt> points, std::span<const std::uint32_t> order, const RNode& node,
                    double halfSize, const std::int64_t center[3], std::int32_t spacing, LeafScratch& s,
                    LeafPage& page)
{
    const std::uint64_t n = node.end - node.first;
    const auto pointOf = [&](std::uint64_t j) -> const WPt& { return points[order[node.first + j]]; };

    // Thinning: the first point of every spacing cell, in cell-sorted order.
    s.kept.clear();
    if (spacing >= 1) {
        s.pairs.clear();
        // Three cell numbers of 21 bits fill 63 bits of the key. Masking wraps them, so cell -1
        // becomes 2097151, and two cells share a key only when they lie a multiple of 2097152
        // cells apart on every axis.
        constexpr std::uint64_t mask = (std::uint64_t(1) << 21) - 1;
        for (std::uint64_t j = 0; j < n; ++j) {
            const WPt& p = pointOf(j);
            const auto gx = std::uint64_t(floorDiv(p.x, spacing)) & mask,
                       gy = std::uint64_t(floorDiv(p.y, spacing)) & mask,
                       gz = std::uint64_t(floorDiv(p.z, spacing)) & mask;
            s.pairs.emplace_back((gx << 42) | (gy << 21) | gz, std::uint32_t(j));
        }
        // The index breaks ties between equal keys, so the point kept for a cell is the earliest
        // in leaf order. With spacing 5 and equal y and z, x values 12, 14 and 16 fall in cells 2,
        // 2 and 3, and the first and third are kept. The second sort returns the survivors to leaf
        // order.
        std::sort(s.pairs.begin(), s.pairs.end());
        for (std::size_t i = 0; i < s.pairs.size(); ++i)
            if (i == 0 || s.pairs[i].first != s.pairs[i - 1].first) s.kept.push_back(s.pairs[i].second);
        std::sort(s.kept.begin(), s.kept.end());
    } else {
        for (std::uint64_t j = 0; j < n; ++j) s.kept.push_back(std::uint32_t(j));
    }
    const std::size_t m = s.kept.size();

    // The leaf's cube.
    double cubeMin[3], size;
    nodeCube(node, halfSize, cubeMin, size);

    // Kept points relative to the frame centre, their bytes, sums and bounds.
    for (auto* v : {&s.x, &s.y, &s.z}) v->resize(m);
    for (auto* v : {&s.r, &s.g, &s.b, &s.intensity, &s.klass}) v->resize(m);
    std::uint64_t sums[4] = {0, 0, 0, 0};
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    page.hasIntensity = false;
    for (std::size_t k = 0; k < m; ++k) {
        const WPt& p = pointOf(s.kept[k]);
        // The centre is subtracted before the division, so the doubles hold small relative values.
        s.x[k] = double(p.x - center[0]) / 1000.0;
        s.y[k] = double(p.y - center[1]) / 1000.0;
        s.z[k] = double(p.z - center[2]) / 1000.0;
        s.r[k] = p.r, s.g[k] = p.g, s.b[k] = p.b, s.intensity[k] = p.intensity, s.klass[k] = p.klass;
        sums[0] += p.r, sums[1] += p.g, sums[2] += p.b, sums[3] += p.intensity;
        page.hasIntensity = page.hasIntensity || p.intensity != 0;
        const double c[3] = {s.x[k], s.y[k], s.z[k]};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
    }

    // The page's subdivision, breadth first.
    for (auto& c : s.codes) c.clear();
    std::uint32_t innerCount[13] = {}, pointCount[13] = {};
    std::uint32_t pointCodes = 0;
    s.from.resize(m);
    for (std::size_t k = 0; k < m; ++k) s.from[k] = std::uint32_t(k);
    s.entries.assign(1, {0, m, {cubeMin[0], cubeMin[1], cubeMin[2]}, size});
    // Each entry gives one point code for the point nearest its centre and hands the others down
    // to its octants, so the point codes add up to m. Three points whose last two share octants
    // down to level 1 give one point on each of levels 0, 1 and 2 and inner codes on levels 0 and
    // 1: 5 codes.
    for (int level = 0; level < kSubdivisionLevels && !s.entries.empty(); ++level) {
        s.next.clear();
        s.to.clear();
        std::uint32_t innerOnLevel = 0;
        for (const LeafScratch::Entry& e : s.entries) {
            const double c[3] = {e.corner[0] + e.size / 2, e.corner[1] + e.size / 2, e.corner[2] + e.size / 2};
            std::uint64_t best = e.first;
            double bestD = 1e300;
            for (std::uint64_t i = e.first; i < e.end; ++i) {
                const std::uint32_t k = s.from[i];
                const double dx = s.x[k] - c[0], dy = s.y[k] - c[1], dz = s.z[k] - c[2];
                const double d = dx * dx + dy * dy + dz * dz;
                if (d < bestD) bestD = d, best = i;
            }
            s.codes[level].push_back(0x08000000u | (pointCodes++ & 0xFFFF));
            ++pointCount[level];
            // Cannot wrap for a leaf with points, because octants that received none are not
            // queued.
            const std::uint64_t others = e.end - e.first - 1;
            if (others == 0) continue;
            if (level < kSubdivisionLevels - 1) {
                s.codes[level].push_back(0x00280000u | ((2 * innerOnLevel++) & 0xFFFF));
                ++innerCount[level];
                for (int o = 0; o < 8; ++o) {
                    const std::uint64_t start = s.to.size();
                    for (std::uint64_t i = e.first; i < e.end; ++i) {
                        if (i == best) continue;
                        const std::uint32_t k = s.from[i];
                        // Bits 1, 2 and 4 mean the upper half in x, y and z, and a point on the
                        // dividing plane goes up. The child's corner below reads the same bits, so
                        // both must change together.
                        const int oct = (s.x[k] >= c[0] ? 1 : 0) | (s.y[k] >= c[1] ? 2 : 0) | (s.z[k] >= c[2] ? 4 : 0);
                        if (oct == o) s.to.push_back(k);
                    }
                    if (s.to.size() == start) continue;
                    const double half = e.size / 2;
                    s.next.push_back({start, s.to.size(),
                                      {e.corner[0] + (o & 1 ? half : 0), e.corner[1] + (o & 2 ? half : 0),
                                       e.corner[2] + (o & 4 ? half : 0)},
                                      half});
                }
            } else {
                // The last level cannot split further and lists the rest as points, which also
                // ends the descent for coincident points: 20 of them give one on each of levels 0
                // to 10 and 9 on level 11.
                for (std::uint64_t i = 0; i < others; ++i)
                    s.codes[level].push_back(0x08000000u | (pointCodes++ & 0xFFFF));
                pointCount[level] += std::uint32_t(others);
            }
        }
        // The ranges in next index into to, so the two pairs must be swapped together.
        std::swap(s.entries, s.next);
        std::swap(s.from, s.to);
    }

    // Shuffle, seeded from the leaf's position and size.
    s.perm.resize(m);
    for (std::size_t k = 0; k < m; ++k) s.perm[k] = std::uint32_t(k);
    const double corner = (cubeMin[0] + 3 * cubeMin[1] + 7 * cubeMin[2]) * 1000;
    // The seed depends on the leaf alone, so the order is the same on each run and whichever
    // worker encodes it.
    std::uint64_t state = static_cast<std::uint64_t>(std::llround(corner)) ^
                          (std::uint64_t(m) * 0x9E3779B1ull);
    // Fisher-Yates from the end: position j - 1 swaps with one of the first j, itself included.
    for (std::size_t j = m; j >= 2; --j) {
        state += 0x9E3779B97F4A7C15ull;
        const std::uint64_t z = splitMix(state);
        std::swap(s.perm[j - 1], s.perm[z % j]);
    }

    // Page bytes: the codes level by level, then the records.
    std::uint64_t codeCount = 0;
    for (const auto& c : s.codes) codeCount += c.size();
    const std::uint64_t length = 4 * codeCount + kPointRecordSize * m;
    page.fits = leafPageFits(codeCount, m);
    page.count = m;
    for (int k = 0; k < 4; ++k) page.average[k] = std::uint8_t(sums[k] / std::max<std::uint64_t>(m, 1));
    // Count, average and hasIntensity are already set here, but the record is not written.
    if (!page.fits) {
        page.bytes.clear();
        return;
    }
    page.bytes.resize(length);
    unsigned char* at = page.bytes.data();
    for (const auto& c : s.codes)
        for (std::uint32_t code : c) storeU32(at, code), at += 4;
    for (std::size_t k = 0; k < m; ++k) {
        const std::uint32_t i = s.perm[k];
        const std::uint64_t qx = quantise(s.x[i] - cubeMin[0]), qy = quantise(s.y[i] - cubeMin[1]),
                            qz = quantise(s.z[i] - cubeMin[2]);
        // The fields are added without masks, so the clamp in quantise is what keeps x from
        // carrying into y at bit 18 and y into z at bit 36. An offset of 1.5 m in x and 2 mm in y
        // gives 1500 + (2 << 18).
        storeU64(at, (std::uint64_t(s.klass[i]) << kClassShift) + (qz << 36) + (qy << 18) + qx);
        at[8] = s.intensity[i], at[9] = s.b[i], at[10] = s.g[i], at[11] = s.r[i];
        at[12] = at[13] = at[14] = at[15] = 0;
        at += kPointRecordSize;
    }

    // The leaf record.
    unsigned char* rec = page.record;
    std::memset(rec, 0, sizeof page.record);
    for (int a = 0; a < 3; ++a) {
        storeF64(rec + leaf::cubeMin + 8 * a, cubeMin[a]);
        storeF64(rec + leaf::cubeMax + 8 * a, cubeMin[a] + size);
        storeF64(rec + leaf::pointsMin + 8 * a, lo[a]);
        storeF64(rec + leaf::pointsMax + 8 * a, hi[a]);
    }
    std::uint32_t deepest = 0;
    for (std::uint32_t l = 1; l < kPageLevels; ++l)
        if (pointCount[l] > 0) deepest = l;
    // Stored two above the deepest level that holds points: a leaf with a single point stores 2.
    storeU32(rec + leaf::deepestLevel, deepest + 2);
    storeU32(rec + leaf::pointCount, std::uint32_t(m));
    storeU32(rec + leaf::pageLength, std::uint32_t(length));
    for (std::uint32_t l = 0; l < kPageLevels; ++l) {
        storeU32(rec + leaf::innerCounts + 4 * l, innerCount[l]);
        storeU32(rec + leaf::levelPoints + 4 * l, pointCount[l]);
    }
}

}  // namespace zelt::recap
