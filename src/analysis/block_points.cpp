#include "analysis/block_points.h"

#include "analysis/key_tables.h"
#include "core/radix_sort.h"

#include <algorithm>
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

}  // namespace

void sortPointsByPlan(std::vector<OctPoint>& points)
{
    std::erase_if(points, [](const OctPoint& p) { return std::isnan(p.x) || std::isnan(p.z); });
    const std::size_t n = points.size();
    if (n < 2) return;
    // The radix sort orders by x alone (less its smallest key, so that the digits every key shares cost no
    // pass); it keeps the read order within one x, which a grid read row by row already has by y, so a run of
    // equal x is sorted by y, then z, only when it is not in that order yet.
    std::uint32_t xMin = 0xFFFFFFFFu;
    for (const OctPoint& p : points) xMin = std::min(xMin, orderKey(p.x));
    std::vector<KeyedIndex> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = {std::uint64_t(orderKey(points[i].x) - xMin), std::uint32_t(i)};
    radixSortByKey(a);
    std::vector<OctPoint> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = points[a[i].index];
    auto before = [](const OctPoint& p, const OctPoint& q) {
        const std::uint32_t yp = orderKey(p.y), yq = orderKey(q.y);
        return yp < yq || (yp == yq && p.z < q.z);
    };
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        bool inOrder = true;
        for (; end < n && a[end].key == a[i].key; ++end) inOrder = inOrder && !before(sorted[end], sorted[end - 1]);
        if (!inOrder) std::sort(sorted.begin() + std::ptrdiff_t(i), sorted.begin() + std::ptrdiff_t(end), before);
        i = end;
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
