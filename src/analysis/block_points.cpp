#include "analysis/block_points.h"

#include "analysis/key_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace zelt::hgrid {

namespace {

// Unsigned keys in the order of the floats; both zeros are one key, as they compare equal.
std::uint32_t orderKey(float f)
{
    const std::uint32_t u = std::bit_cast<std::uint32_t>(f == 0 ? 0.0f : f);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// std::llround without the library call where the value is small enough for the fraction to be exact.
std::int64_t roundHalfAway(double v)
{
    if (!(std::fabs(v) < 0x1p52)) return std::llround(v);
    auto t = std::int64_t(v);  // toward zero
    const double fraction = v - double(t);
    if (fraction >= 0.5) ++t;
    else if (fraction <= -0.5) --t;
    return t;
}

struct Keyed {
    std::uint64_t key;  // x's order key above y's
    std::uint32_t index;
};

}  // namespace

void sortPointsByPlan(std::vector<OctPoint>& points)
{
    std::erase_if(points, [](const OctPoint& p) { return std::isnan(p.x) || std::isnan(p.z); });
    const std::size_t n = points.size();
    if (n < 2) return;
    std::vector<Keyed> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = {(std::uint64_t(orderKey(points[i].x)) << 32) | orderKey(points[i].y), std::uint32_t(i)};
    // Least significant byte first, all eight counts taken in one read; a byte that is the same throughout is
    // skipped.
    std::vector<std::array<std::uint32_t, 256>> count(8);
    for (auto& c : count) c.fill(0);
    for (const Keyed& k : a)
        for (int d = 0; d < 8; ++d) ++count[std::size_t(d)][(k.key >> (8 * d)) & 0xFF];
    for (int d = 0; d < 8; ++d) {
        std::array<std::uint32_t, 256>& c = count[std::size_t(d)];
        const int shift = 8 * d;
        if (c[(a[0].key >> shift) & 0xFF] == n) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& bucket : c) {
            const std::uint32_t here = bucket;
            bucket = sum;
            sum += here;
        }
        for (const Keyed& k : a) b[c[(k.key >> shift) & 0xFF]++] = k;
        a.swap(b);
    }
    std::vector<OctPoint> sorted(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        while (end < n && a[end].key == a[i].key) ++end;
        if (end - i > 1)
            std::sort(a.begin() + std::ptrdiff_t(i), a.begin() + std::ptrdiff_t(end),
                      [&](const Keyed& p, const Keyed& q) { return points[p.index].z < points[q.index].z; });
        for (; i < end; ++i) sorted[i] = points[a[i].index];
    }
    points.swap(sorted);
}

std::vector<std::uint32_t> firstOfEachWeldCell(const std::vector<OctPoint>& sorted, double weld)
{
    const std::size_t n = sorted.size();
    std::vector<std::int64_t> kx(n), ky(n);
    for (std::size_t i = 0; i < n; ++i) {
        kx[i] = roundHalfAway(double(sorted[i].x) / weld);
        ky[i] = roundHalfAway(double(sorted[i].y) / weld);
    }
    std::vector<std::uint32_t> first;
    first.reserve(n);
    // In x order the cell columns come one after the other, so only points of one column can share a cell; where
    // the cell numbers are too large for their 32 bits to tell them apart, one set over all points decides.
    auto fits = [](std::int64_t k) { return k > -(std::int64_t(1) << 31) && k < (std::int64_t(1) << 31); };
    bool ordered = true;
    for (std::size_t i = 0; i < n && ordered; ++i) ordered = fits(kx[i]) && fits(ky[i]) && (i == 0 || kx[i] >= kx[i - 1]);
    if (!ordered) {
        KeySet seen(n);
        for (std::size_t i = 0; i < n; ++i)
            if (seen.insert((std::uint64_t(std::uint32_t(kx[i])) << 32) | std::uint32_t(ky[i]))) first.push_back(std::uint32_t(i));
        return first;
    }
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        bool rising = true;  // within one x the y cells rise, so a repeated cell follows its first point
        for (; end < n && kx[end] == kx[i]; ++end) rising = rising && ky[end] >= ky[end - 1];
        if (rising) {
            for (std::size_t j = i; j < end; ++j)
                if (j == i || ky[j] != ky[j - 1]) first.push_back(std::uint32_t(j));
        } else {
            KeySet seen(end - i);
            for (std::size_t j = i; j < end; ++j)
                if (seen.insert(std::uint64_t(ky[j]))) first.push_back(std::uint32_t(j));
        }
        i = end;
    }
    return first;
}

}  // namespace zelt::hgrid
