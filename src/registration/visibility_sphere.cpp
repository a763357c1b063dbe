/*
 * Turns a scan into a map from direction to the nearest range seen there, and judges from it
 * whether another cloud, laid by a pose, has points in space the scanner looked through. One of
 * the builders must run first: a uniform one cuts the sphere into equal angles, while the grid one
 * takes its bins from the scan's own rows and columns and adds a lookup from angle to bin. Queries
 * find a direction's bin and read the 3 x 3 bins around it. The free-space functions at the end
 * carry sampled points through the pose and compare their ranges with those answers, but only on a
 * sphere marked reliable.
 */
#include "registration/visibility_sphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cloud/features/kd_tree.h"

namespace zelt {

namespace {

// Larger than any real range, so taking a minimum needs no special case for an empty bin. Tests
// compare with 1e29 rather than with this value itself.
constexpr float kUnseen = 1e30f;
// Points nearer their scanner than this (metres) are the scanner's own mount and dust: no bin takes them.
constexpr double kNearestRange = 0.3;

}  // namespace

namespace {

// The largest seen range, and no less than the range a blocked bin reads as (freeRangeAround).
double farthestSeenRange(const std::vector<float>& ranges)
{
    // Starting from the range a blocked bin reads as keeps the result an upper bound on
    // freeRangeAround even when every seen bin is blocked, which the shortcut in freeSpaceShare
    // depends on.
    float farthest = float(kNearestRange);
    for (const float r : ranges)
        if (r < 1e29f) farthest = std::max(farthest, r);
    return farthest;
}

// Azimuth in radians from 0 up to 2 pi. A tiny negative angle can round to 2 pi itself, so callers
// clamp the bin they derive from it.
double azimuthOf(double dx, double dy)
{
    const double azimuth = std::atan2(dy, dx);
    return azimuth < 0 ? azimuth + 2 * M_PI : azimuth;
}

}  // namespace

void VisibilitySphere::build(const float* first, std::size_t count, std::size_t strideBytes,
                             const std::array<double, 3>& at, double degrees, std::size_t cap)
{
    gridBased = false;
    lookup.clear();
    // Written so that a NaN also falls back to 0.05, which caps the sphere at 7200 x 3600 bins.
    binDegrees = degrees >= 0.05 ? degrees : 0.05;
    origin = at;
    azimuthBins = std::max(16, int(std::lround(360.0 / binDegrees)));
    elevationBins = std::max(8, int(std::lround(180.0 / binDegrees)));
    ranges.assign(std::size_t(azimuthBins) * elevationBins, kUnseen);
    blocked.assign(ranges.size(), 0);
    seenBins = 0;
    reliable = false;
    farthestSeen = 1e30;
    // The bins are already laid out as unseen here, so bad input leaves a sphere that answers 1e30
    // everywhere and is not reliable.
    if (!first || strideBytes < 12 || std::isnan(at[0]) || std::isnan(at[1]) || std::isnan(at[2])) return;
    // The division rounds down, so somewhat more than `cap` points can be taken: 250 points with a
    // cap of 100 give a step of 2 and 125 samples.
    const std::size_t step = std::max<std::size_t>(1, count / std::max<std::size_t>(1, cap));
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    for (std::size_t i = 0; i < count; i += step) {
        float p[3];
        // Copied bytewise because the stride need not keep the floats aligned.
        std::memcpy(p, bytes + i * strideBytes, sizeof p);
        // Only x is tested here; a NaN in y or z makes the range NaN, which binOf turns away.
        if (std::isnan(p[0])) continue;
        double range = 0;
        int a = 0, e = 0;
        if (!binOf(p[0] - at[0], p[1] - at[1], p[2] - at[2], range, a, e)) continue;
        if (range < kNearestRange) {
            // Kept apart from the ranges, so a bin can be both blocked and seen; seenBins counts
            // only the seen ones.
            blocked[std::size_t(a) * elevationBins + e] = 1;
            continue;
        }
        float& seen = ranges[std::size_t(a) * elevationBins + e];
        seen = std::min(seen, float(range));
    }
    seenBins = std::uint64_t(std::count_if(ranges.begin(), ranges.end(), [](float v) { return v < 1e29f; }));
    farthestSeen = farthestSeenRange(ranges);
    reliable = seenBins >= 2000;
}

// Packed points are 12 bytes apart. An empty cloud goes in as null and gives an unseen sphere of
// the asked bin size.
void VisibilitySphere::buildFromXyz(const std::vector<float>& xyz, const std::array<double, 3>& at, double degrees,
                                    std::size_t cap)
{
    build(xyz.empty() ? nullptr : xyz.data(), xyz.size() / 3, 12, at, degrees, cap);
}

// With 360 x 180 bins, a direction at azimuth 45.5 and elevation 10.5 degrees falls in bin (45,
// 100), stored at 45 * 180 + 100 = 8200. The clamps catch the upper ends: straight up computes to
// row 180 and is put in 179. `range` is written even when the answer is false.
bool VisibilitySphere::binOf(double dx, double dy, double dz, double& range, int& azimuthBin, int& elevationBin) const
{
    range = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(range >= 1e-6) || azimuthBins <= 0 || elevationBins <= 0) return false;
    const double elevation = std::asin(std::clamp(dz / range, -1.0, 1.0));
    azimuthBin = std::clamp(int(azimuthBins / (2 * M_PI) * azimuthOf(dx, dy)), 0, azimuthBins - 1);
    elevationBin = std::clamp(int((elevation + M_PI / 2) * elevationBins / M_PI), 0, elevationBins - 1);
    return true;
}

bool VisibilitySphere::buildFromGrid(const float* first, std::size_t count, std::size_t strideBytes,
                                     const std::uint32_t* cells, int columns, int rows, const std::array<double, 3>& at,
                                     int decimation)
{
    // Set before the checks, so after a failure queries still go through the lookup, find it empty
    // and report nothing seen.
    gridBased = true;
    const int d = std::clamp(decimation, 1, 8);
    // Rounded up so that leftover columns get a bin: 10 columns decimated by 4 make 3 bins, the
    // last covering two columns.
    azimuthBins = columns > 0 ? (columns + d - 1) / d : 0;
    elevationBins = rows > 0 ? (rows + d - 1) / d : 0;
    origin = at;
    ranges.clear();
    // Stays empty for a grid, which tells freeRangeAround by the size mismatch to use the ranges
    // alone.
    blocked.clear();
    lookup.clear();
    seenBins = 0;
    reliable = false;
    farthestSeen = 1e30;
    if (!first || !cells || columns < 8 || rows < 4 || azimuthBins < 4 || elevationBins < 2 || strideBytes < 12 ||
        std::isnan(at[0]) || std::isnan(at[1]) || std::isnan(at[2]))
        return false;
    const std::size_t bins = std::size_t(azimuthBins) * elevationBins;
    ranges.assign(bins, kUnseen);
    std::vector<float> binAzimuth(bins, 0.0f), binElevation(bins, 0.0f);
    // Both start outside the possible elevations of -pi/2 to pi/2, so the first point kept sets
    // them.
    double lowest = 10, highest = -10;
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    for (std::size_t i = 0; i < count; ++i) {
        if (cells[i] == 0xFFFFFFFFu) continue;
        // With 1000 columns, cell 2503 is row 2, column 503; decimated by 2 it goes to bin column
        // 251, bin row 1.
        const std::uint32_t row = cells[i] / std::uint32_t(columns), column = cells[i] % std::uint32_t(columns);
        if (int(row) / d >= elevationBins) continue;
        float p[3];
        std::memcpy(p, bytes + i * strideBytes, sizeof p);
        if (std::isnan(p[0])) continue;
        const double dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(r >= kNearestRange)) continue;
        const std::size_t bin = std::size_t(column / d) * elevationBins + row / d;
        // The nearest point gives the bin its range and its angles together, so the lookup later
        // places the bin where that very point lies.
        if (r >= ranges[bin]) continue;
        const double elevation = std::asin(std::clamp(dz / r, -1.0, 1.0));
        ranges[bin] = float(r);
        binAzimuth[bin] = float(azimuthOf(dx, dy));
        binElevation[bin] = float(elevation);
        lowest = std::min(lowest, elevation);
        highest = std::max(highest, elevation);
    }
    auto seen = [&](std::size_t bin) { return ranges[bin] < 1e29f; };
    // The angle between two bins' directions on the sphere. Only the cosine of the azimuth
    // difference enters, so the seam at 0 does no harm; the clamp keeps rounding from giving acos
    // a value above 1.
    auto angle = [&](std::size_t a, std::size_t b) {
        const double c = std::cos(double(binAzimuth[a]) - binAzimuth[b]) * std::cos(double(binElevation[a])) *
                             std::cos(double(binElevation[b])) +
                         std::sin(double(binElevation[a])) * std::sin(double(binElevation[b]));
        return float(std::acos(std::clamp(c, -1.0, 1.0)));
    };
    std::vector<float> angles;
    // The limit is tested once per column, so the last column may carry the list past it.
    for (int a = 0; a + 1 < azimuthBins && angles.size() < 400000; ++a)
        for (int e = 0; e + 1 < elevationBins; ++e) {
            const std::size_t bin = std::size_t(a) * elevationBins + e;
            if (!seen(bin)) continue;
            if (seen(bin + elevationBins)) angles.push_back(angle(bin, bin + elevationBins));
            if (seen(bin + 1)) angles.push_back(angle(bin, bin + 1));
        }
    if (angles.empty()) return false;
    std::nth_element(angles.begin(), angles.begin() + angles.size() / 2, angles.end());
    // The median is little moved by a few odd pairs. The floor of pi / 9000 (0.02 degrees) bounds
    // the lookup at about 18000 x 9000 cells, however fine the grid or however many directions
    // coincide.
    const double spacing = std::max(double(angles[angles.size() / 2]), M_PI / 9000);
    binDegrees = spacing * 180 / M_PI;
    lookupColumns = std::max(16, int(std::ceil(2 * M_PI / spacing)));
    lookupRows = std::max(8, int(std::ceil(M_PI / spacing)));
    auto rowOf = [&](double elevation) { return (elevation + M_PI / 2) * lookupRows / M_PI; };
    // Only the rows the scan covers are stored, with one spare at each end. With 180 rows and
    // elevations from -60.5 to 30.5 degrees, the rows are 29 to 120, so 28 to 121 are kept: 94
    // rows from offset 28.
    lookupRowOffset = std::max(0, int(std::floor(rowOf(lowest))) - 1);
    const int stored = std::max(1, std::min(int(std::floor(rowOf(highest))) + 1, lookupRows - 1) - lookupRowOffset + 1);
    lookup.assign(std::size_t(stored) * lookupColumns, -1);
    for (std::size_t k = 0; k < bins; ++k) {
        if (!seen(k)) continue;
        ++seenBins;
        const int column = std::clamp(int(binAzimuth[k] * lookupColumns / (2 * M_PI)), 0, lookupColumns - 1);
        const int row = int(rowOf(binElevation[k])) - lookupRowOffset;
        if (row < 0 || row >= stored) continue;
        std::int32_t& cell = lookup[std::size_t(row) * lookupColumns + column];
        // Where several bins share a cell the nearest range wins, so the lookup errs towards less
        // free space.
        if (cell < 0 || ranges[std::size_t(cell)] > ranges[k]) cell = std::int32_t(k);
    }
    farthestSeen = farthestSeenRange(ranges);
    reliable = seenBins >= 2000;
    return reliable;
}

bool VisibilitySphere::locate(double dx, double dy, double dz, double& range, int& azimuthBin, int& elevationBin) const
{
    if (!gridBased) return binOf(dx, dy, dz, range, azimuthBin, elevationBin);
    range = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(range >= 1e-6) || lookup.empty()) return false;
    const int stored = int(lookup.size() / std::size_t(lookupColumns));
    const double elevation = std::asin(std::clamp(dz / range, -1.0, 1.0));
    const int c0 = std::clamp(int(azimuthOf(dx, dy) * lookupColumns / (2 * M_PI)), 0, lookupColumns - 1);
    const int r0 = int((elevation + M_PI / 2) * lookupRows / M_PI) - lookupRowOffset;
    // Columns wrap around the circle, rows do not: a row outside the stored band holds nothing.
    auto cellAt = [&](int row, int column) -> std::int32_t {
        if (row < 0 || row >= stored) return -1;
        return lookup[std::size_t(row) * lookupColumns + std::size_t((column + lookupColumns) % lookupColumns)];
    };
    std::int32_t k = cellAt(r0, c0);
    // A cell can fall between two samples and be empty, so the cells around it are tried, lowest
    // row first. The first filled one is taken, not the closest in angle.
    for (int row = r0 - 1; k < 0 && row <= r0 + 1; ++row)
        for (int column = c0 - 1; k < 0 && column <= c0 + 1; ++column) k = cellAt(row, column);
    if (k < 0) return false;
    // Undoes the bin order a * elevationBins + e.
    azimuthBin = k / elevationBins;
    elevationBin = k % elevationBins;
    return true;
}

template <typename Visit>
bool VisibilitySphere::forNeighbours(double dx, double dy, double dz, Visit&& visit) const
{
    // `visit` is not called at all when the direction has no bin, so callers must set their
    // defaults beforehand.
    double range = 0;
    int a = 0, e = 0;
    if (ranges.empty() || !locate(dx, dy, dz, range, a, e)) return false;
    for (int da = -1; da <= 1; ++da) {
        const int column = (a + da + azimuthBins) % azimuthBins;
        // Rows stop at the ends instead of wrapping, so a bin in the first or last row has 6 bins
        // visited, not 9.
        for (int row = std::max(0, e - 1); row <= std::min(elevationBins - 1, e + 1); ++row)
            visit(std::size_t(column) * elevationBins + row);
    }
    return true;
}

float VisibilitySphere::rangeAround(double dx, double dy, double dz) const
{
    float best = kUnseen;
    forNeighbours(dx, dy, dz, [&](std::size_t bin) { best = std::min(best, ranges[bin]); });
    return best;
}

float VisibilitySphere::freeRangeAround(double dx, double dy, double dz) const
{
    float best = kUnseen;
    const bool withBlocks = blocked.size() == ranges.size();
    forNeighbours(dx, dy, dz, [&](std::size_t bin) {
        // One blocked bin among the nine ends the free range at 0.3 m, even if the others saw 12
        // m.
        best = std::min(best, withBlocks && blocked[bin] ? float(kNearestRange) : ranges[bin]);
    });
    return best;
}

bool VisibilitySphere::probe(double dx, double dy, double dz, double range, double tolerance, float& nearest, bool& match,
                             int& seen) const
{
    nearest = kUnseen;
    match = false;
    seen = 0;
    // Any of the bins may give the match, not just the nearest: for a range of 10 and a tolerance
    // of 0.1, bins at 6 and 10.05 give nearest 6 and a match.
    forNeighbours(dx, dy, dz, [&](std::size_t bin) {
        const float r = ranges[bin];
        if (r > 1e29f) return;
        ++seen;
        nearest = std::min(nearest, r);
        if (std::fabs(double(r) - range) <= tolerance) match = true;
    });
    return seen > 0;
}

namespace {

// Each sampled point of a cloud the pose takes into the sphere's frame, as its offset from the scanner and its
// range, past the nearest 0.5 m; `visit` returns false to stop.
template <typename Visit>
void forSampledOffsets(const VisibilitySphere& sphere, const std::vector<float>& xyz, const std::array<double, 16>& pose,
                       std::size_t cap, Visit&& visit)
{
    const std::size_t n = xyz.size() / 3;
    const std::size_t step = std::max<std::size_t>(1, n / std::max<std::size_t>(1, cap));
    // The same cloud, pose and cap always give the same points in the same order; freeSpaceShare
    // needs this for its second pass.
    for (std::size_t i = 0; i < n; i += step) {
        const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
        if (std::isnan(x)) continue;
        double d[3];
        // Column-major: the translation is in elements 12 to 14.
        for (int k = 0; k < 3; ++k) d[k] = pose[k] * x + pose[4 + k] * y + pose[8 + k] * z + pose[12 + k] - sphere.origin[k];
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Being beyond the 0.3 m of a blocked bin, a point kept here cannot count as in front of
        // one when the margins are 0 or more. A NaN offset is dropped too.
        if (!(r >= 0.5)) continue;
        if (!visit(d, r)) return;
    }
}

// With 20 m seen, a margin of 0.1 and a relative margin of 0.01, the limit is 19.7 m: a point at
// 19.5 m is in front, one at 19.8 m is not.
bool inFrontOfWhatItSaw(double r, double seen, double margin, double relativeMargin)
{
    return r < seen - (seen * relativeMargin + margin);
}

}  // namespace

FreeSpaceResult freeSpaceViolation(const VisibilitySphere& sphere, const std::vector<float>& xyz,
                                   const std::array<double, 16>& pose, double margin, double relativeMargin,
                                   std::size_t cap)
{
    FreeSpaceResult result;
    if (!sphere.reliable || xyz.size() / 3 == 0) return result;
    forSampledOffsets(sphere, xyz, pose, cap, [&](const double* d, double r) {
        const double seen = sphere.freeRangeAround(d[0], d[1], d[2]);
        // Directions in which nothing was seen say nothing either way, so they do not dilute the
        // share.
        if (seen > 1e29) return true;
        ++result.tested;
        if (inFrontOfWhatItSaw(r, seen, margin, relativeMargin)) ++result.violations;
        return true;
    });
    if (result.tested > 0) result.share = double(result.violations) / result.tested;
    return result;
}

double freeSpaceShare(const VisibilitySphere& sphere, const std::vector<float>& xyz, const std::array<double, 16>& pose,
                      double margin, double relativeMargin, std::size_t cap)
{
    if (!sphere.reliable || xyz.size() / 3 == 0) return -1;
    // A seen range less a margin of 0 or more is no more than the farthest seen.
    const double beyond = margin >= 0 && relativeMargin >= 0 ? sphere.farthestSeen : 1e300;
    std::int32_t tested = 0, violations = 0;
    bool farLeft = false;
    forSampledOffsets(sphere, xyz, pose, cap, [&](const double* d, double r) {
        if (r >= beyond) {
            farLeft = true;
            return true;
        }
        const double seen = sphere.freeRangeAround(d[0], d[1], d[2]);
        if (seen > 1e29) return true;
        ++tested;
        if (inFrontOfWhatItSaw(r, seen, margin, relativeMargin)) ++violations;
        return true;
    });
    // The far points count only as tested: every one of them when a point broke free space, else the first.
    if (farLeft && (violations > 0 || tested == 0))
        forSampledOffsets(sphere, xyz, pose, cap, [&](const double* d, double r) {
            // Nearer points were counted in the first pass and must not be counted twice.
            if (r < beyond || sphere.freeRangeAround(d[0], d[1], d[2]) > 1e29) return true;
            ++tested;
            // With no violations the share is 0 for any number tested, so one far point is enough
            // to tell 0 from -1. With 3 violations among 40 near points, 60 far ones must all be
            // counted to reach 3 / 100.
            return violations > 0;
        });
    return tested > 0 ? double(violations) / tested : -1;
}

double scanAngularStepDegrees(const std::vector<float>& xyz, const std::array<double, 3>& at)
{
    if (std::isnan(at[0]) || std::isnan(at[1]) || std::isnan(at[2])) return 0;
    // Each direction as (azimuth, elevation, 0) in degrees, as the bins are laid. The seam at azimuth 0 parts a
    // few neighbours, too few to move the median.
    std::vector<float> directions;
    directions.reserve(xyz.size());
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const double dx = xyz[i] - at[0], dy = xyz[i + 1] - at[1], dz = xyz[i + 2] - at[2];
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Also drops points with a NaN coordinate, which would otherwise enter the tree.
        if (!(r >= kNearestRange)) continue;
        const double elevation = std::asin(std::clamp(dz / r, -1.0, 1.0));
        // Azimuth is not shrunk by the cosine of the elevation, because the uniform bins are
        // equally wide in azimuth at every height. The zero fills the third coordinate of the
        // tree's points.
        directions.insert(directions.end(),
                          {float(azimuthOf(dx, dy) * 180 / M_PI), float(elevation * 180 / M_PI), 0.0f});
    }
    // Three floats per direction, so this asks for 100 directions.
    if (directions.size() < 3 * 100) return 0;
    KdTree tree;
    tree.build(directions.data(), int(directions.size() / 3));
    return pointSpacing(directions, tree);
}

}  // namespace zelt
