#include "analysis/block_points.h"

#include "analysis/key_tables.h"
#include "core/radix_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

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

// The distinct values of one axis, numbered as they are first met. Gives up (false) once there are more than
// `most`, so that a cloud that is no grid is told after a few thousand points.
class AxisValues {
public:
    explicit AxisValues(std::size_t most) : numbers_(most), most_(most) {}
    bool number(float v, std::uint32_t& out)
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        if (bits == lastBits_ && !values_.empty()) return out = lastNumber_, true;
        // A grid read row by row meets one axis's values in the same run each row: the value after the last one
        // is the likeliest, and found so without the table.
        if (lastNumber_ + 1 < values_.size() && std::bit_cast<std::uint32_t>(values_[lastNumber_ + 1]) == bits) {
            lastBits_ = bits, out = ++lastNumber_;
            return true;
        }
        return numberFromTable(v, out);
    }
    std::size_t size() const { return values_.size(); }
    // The rank of each number among the values, ascending, and the values in that order.
    std::vector<std::uint32_t> ranks(std::vector<float>& sorted) const
    {
        std::vector<std::uint32_t> order(values_.size()), rank(values_.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return values_[a] < values_[b]; });
        sorted.resize(values_.size());
        for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = std::uint32_t(k), sorted[k] = values_[order[k]];
        return rank;
    }

private:
    KeyNumbers numbers_;
    std::vector<float> values_;
    std::size_t most_;
    std::uint32_t lastBits_ = 0, lastNumber_ = 0;

    // The rarer way, kept out of the loop that calls number.
    [[gnu::noinline]] bool numberFromTable(float v, std::uint32_t& out)
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        const auto [n, added] = numbers_.numberOf(bits);
        if (added) {
            if (values_.size() == most_) return false;
            values_.push_back(v);
        }
        lastBits_ = bits, lastNumber_ = n;
        out = n;
        return true;
    }
};

// Whether the weld cells of the ascending values along one axis all differ and fit the cell keys' 32 bits.
bool cellsApart(const std::vector<float>& sorted, double weld)
{
    std::int64_t previous = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const std::int64_t cell = roundHalfAway(double(sorted[k]) / weld);
        if (!(cell > -(std::int64_t(1) << 31) && cell < (std::int64_t(1) << 31))) return false;
        if (k > 0 && cell <= previous) return false;
        previous = cell;
    }
    return true;
}

}  // namespace

bool gridNodesInPlanOrder(const std::vector<OctPoint>& points, double weld, GridNodes& nodes)
{
    const std::size_t n = points.size();
    if (n < 4 || n > 0xFFFFFFFFu) return false;
    // A complete grid has at least two rows and two columns; a block is rarely much longer than it is wide.
    const std::size_t most = std::min(n / 2, std::size_t(16 * std::sqrt(double(n))) + 16);
    AxisValues xs(most), ys(most);
    std::vector<std::uint32_t> column(n), row(n);
    for (std::size_t i = 0; i < n; ++i) {
        const OctPoint& p = points[i];
        // Not a number is left out by the sort, and the two zeros are one value to it: both go the long way.
        // Tested without a branch each, as a grid has none of them.
        constexpr std::uint32_t kMinusZero = 0x80000000u;
        if ((p.x != p.x) | (p.y != p.y) | (p.z != p.z) | (std::bit_cast<std::uint32_t>(p.x) == kMinusZero) |
            (std::bit_cast<std::uint32_t>(p.y) == kMinusZero))
            return false;
        if (!xs.number(p.x, column[i]) || !ys.number(p.y, row[i])) return false;
    }
    const std::size_t columns = xs.size(), rows = ys.size();
    if (columns < 2 || rows < 2 || columns * rows != n) return false;
    std::vector<float> xSorted, ySorted;
    const std::vector<std::uint32_t> xRank = xs.ranks(xSorted), yRank = ys.ranks(ySorted);
    if (!cellsApart(xSorted, weld) || !cellsApart(ySorted, weld)) return false;
    // n nodes in n places, none twice: every place is filled.
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> at(n, kEmpty);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t& slot = at[std::size_t(xRank[column[i]]) * rows + yRank[row[i]]];
        if (slot != kEmpty) return false;
        slot = std::uint32_t(i);
    }
    nodes.xs = std::move(xSorted);
    nodes.ys = std::move(ySorted);
    nodes.point = std::move(at);
    return true;
}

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
