/*
 * Provides the basic ring, plane and raster arithmetic for the building code, as free functions
 * without shared state. Loops over a ring pair the last point with the first, so a ring must not
 * repeat its first point. The inside test and the rasterizer use the same half-open rule for edge
 * heights, which counts a corner shared by two edges consistently.
 */
#include "analysis/buildings/ring_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelt::buildings {

double distanceToRing(const Ring& ring, Point2 p)
{
    double best = 1e300;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 a = ring[i], b = ring[(i + 1) % n];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double len2 = dx * dx + dy * dy;
        // An edge of zero length is treated as its start point, which avoids dividing by zero.
        double s = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
        s = std::clamp(s, 0.0, 1.0);
        best = std::min(best, std::hypot(p[0] - (a[0] + s * dx), p[1] - (a[1] + s * dy)));
    }
    return best;
}

bool pointInRing(const Ring& ring, Point2 p)
{
    bool inside = false;
    const std::size_t n = ring.size();
    // j trails i by one, starting at the last point so the closing edge comes first. For an empty
    // ring n - 1 wraps around, but the loop body never runs.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2 a = ring[i], b = ring[j];
        if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < a[0] + (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]))
            inside = !inside;
    }
    return inside;
}

double signedArea(const Ring& ring)
{
    double sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 a = ring[i], b = ring[(i + 1) % n];
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return sum / 2;
}

double quantile(std::vector<double>& values, double q)
{
    if (values.empty()) return 0;
    const std::size_t n = values.size();
    // Rounds to the nearest rank, halves upwards: for q = 0.5, four values give rank 2, the third
    // smallest, and five values give the middle one.
    const double rank = std::floor(double(n - 1) * q + 0.5);
    const std::size_t k = rank <= 0 ? 0 : std::min(std::size_t(rank), n - 1);
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

std::array<double, 3> planeNormal(const std::array<double, 3>& plane)
{
    const double a = plane[0], b = plane[1];
    const double len = std::sqrt(a * a + b * b + 1);
    return {-a / len, -b / len, 1 / len};
}

double foldQuarterTurn(double radians)
{
    constexpr double quarter = std::numbers::pi / 2, eighth = std::numbers::pi / 4;
    // The remainder keeps the sign and stays within a quarter turn of zero, so one shift is
    // enough: 100 degrees gives 10, and 80 gives -10.
    double r = std::fmod(radians, quarter);
    if (r < -eighth) r += quarter;
    else if (r >= eighth) r -= quarter;
    return r;
}

void rasterizeRings(const std::vector<Ring>& rings, double x0, double y0, double cell, std::int32_t columns,
                    std::int32_t rows, std::vector<std::uint8_t>& mask)
{
    // Negative sizes count as zero, so the mask ends up empty instead of huge.
    mask.assign(std::size_t(std::max(columns, 0)) * std::size_t(std::max(rows, 0)), 0);
    std::vector<double> crossings;
    for (std::int32_t j = 0; j < rows; ++j) {
        const double y = y0 + (j + 0.5) * cell;
        crossings.clear();
        for (const Ring& ring : rings) {
            const std::size_t n = ring.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Point2 a = ring[i], b = ring[(i + 1) % n];
                // A closed ring passes a given height an even number of times, so the sorted
                // crossings pair up into inside spans. The crossings of all rings are mixed, which
                // turns a ring inside another into a hole.
                if ((a[1] > y) == (b[1] > y)) continue;
                crossings.push_back(a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // The shift by 0.5 selects cells by their centres. With x0 = 0 and cell = 1, crossings
            // at 1.2 and 3.7 give columns 1 to 3, with centres 1.5 to 3.5. A span that holds no
            // centre gives from > to and marks nothing.
            const double from = std::max(0.0, std::ceil((crossings[k] - x0) / cell - 0.5));
            const double to = std::min(double(columns - 1), std::floor((crossings[k + 1] - x0) / cell - 0.5));
            for (double c = from; c <= to; ++c) mask[std::size_t(j) * std::size_t(columns) + std::size_t(c)] = 1;
        }
    }
}

}  // namespace zelt::buildings
