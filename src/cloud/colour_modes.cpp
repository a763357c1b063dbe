/*
 * Replaces point colours by ones computed from normals or heights, keeping the stored colours in
 * savedColours. A whole-cloud change follows a fixed order: put the stored colours back, size the
 * backup, save each point's colour, then overwrite it. Skipping the first step would save computed
 * colours as if they were stored ones. Parallel chunks touch only their own points and backup
 * bytes, so the backup must have its final size before they start.
 */
#include "cloud/colour_modes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cloud/features/normal_value_cache.h"
#include "core/parallel.h"

namespace zelt {

namespace {

// Rounds, then clamps: 0.5 gives 127.5 and so 128.
std::uint8_t channel(double c) { return std::uint8_t(std::clamp<long>(std::lround(c * 255.0), 0, 255)); }

// Does not grow the backup; savedColours must already hold 3 bytes for each point up to `end`.
void backUp(LoadedOctree& cloud, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        cloud.savedColours[3 * i] = cloud.points[i].r;
        cloud.savedColours[3 * i + 1] = cloud.points[i].g;
        cloud.savedColours[3 * i + 2] = cloud.points[i].b;
    }
}

// Colours points first..end by height in parallel chunks; with backUpFirst each point's stored colour goes to
// the backup just before, in the same pass over the points.
void colourRangeByHeight(LoadedOctree& cloud, std::size_t first, std::size_t end, const std::array<std::uint8_t, 768>& table,
                         double start, double stop, bool backUpFirst)
{
    // Point heights are relative to the cloud's origin, so the start is moved into that frame.
    // Start 110, stop 120 and origin 100 give base 10 and k 25.5; a point at z 15 gets 127.5,
    // rounded to entry 128.
    const double base = start - cloud.cloudMin[2];
    // Equal heights give k 0, which sends every point to entry 0 instead of dividing by zero. A
    // stop below the start makes k negative, which reverses the table.
    const double k = std::fabs(stop - start) > 1e-9 ? 255.0 / (stop - start) : 0.0;
    OctPoint* points = cloud.points.data();
    std::uint8_t* saved = cloud.savedColours.data();
    parallelFor(end - first, parallelWorkerCount(end - first), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        // Chunks count from 0, so `first` is added back.
        for (std::uint64_t i = first + b; i < first + e; ++i) {
            OctPoint& p = points[i];
            if (backUpFirst) {
                saved[3 * i] = p.r;
                saved[3 * i + 1] = p.g;
                saved[3 * i + 2] = p.b;
            }
            // Tested after the backup, so a hidden point's colour is saved too. Rounding NaN to an
            // integer would give no defined index.
            if (std::isnan(p.z)) continue;
            const long index = std::clamp<long>(std::lround((double(p.z) - base) * k), 0, 255);
            p.r = table[std::size_t(3 * index)];
            p.g = table[std::size_t(3 * index + 1)];
            p.b = table[std::size_t(3 * index + 2)];
        }
    });
}

}  // namespace

std::array<std::uint8_t, 3> normalColour(double x, double y, double z, const NormalColourSettings& s)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length < 1e-9) return {128, 128, 128};
    // The arguments are swapped from the usual order, so the angle runs from +Y towards +X.
    double hue = std::atan2(x / length, y / length) * 180.0 / 3.14159265358979323846 + s.hueOffset;
    hue = std::fmod(hue, 360.0);
    // fmod keeps the sign of its input: -30 becomes 330.
    if (hue < 0) hue += 360.0;
    // 0 for a horizontal surface, 1 for a vertical one. The absolute value makes an upward and a
    // downward normal equally steep, and the min keeps a ratio rounded above 1 from turning acos
    // into NaN.
    double steep = std::clamp(std::acos(std::min(1.0, std::fabs(z) / length)) * 180.0 / 3.14159265358979323846 / 90.0, 0.0, 1.0);
    if (!s.flatSurfacesWhite) steep = 1.0 - steep;
    const double sat = std::clamp(double(s.strength) * steep, 0.0, 1.0), value = std::clamp(double(s.brightness), 0.0, 1.0);
    // HSV to RGB: c is the strongest channel, xs the middle one, and m the grey added to all
    // three. Hue 90 at full saturation and value gives c 1, xs 0.5, m 0, hence (128, 255, 0).
    const double c = value * sat, xs = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0)), m = value - c;
    double rgb[3];
    if (hue < 60) rgb[0] = c, rgb[1] = xs, rgb[2] = 0;
    else if (hue < 120) rgb[0] = xs, rgb[1] = c, rgb[2] = 0;
    else if (hue < 180) rgb[0] = 0, rgb[1] = c, rgb[2] = xs;
    else if (hue < 240) rgb[0] = 0, rgb[1] = xs, rgb[2] = c;
    else if (hue < 300) rgb[0] = xs, rgb[1] = 0, rgb[2] = c;
    else rgb[0] = c, rgb[1] = 0, rgb[2] = xs;
    return {channel(m + rgb[0]), channel(m + rgb[1]), channel(m + rgb[2])};
}

bool colourBackupFull(const LoadedOctree& cloud) { return !cloud.points.empty() && cloud.savedColours.size() == cloud.points.size() * 3; }

bool restoreStoredColours(LoadedOctree& cloud)
{
    const bool full = colourBackupFull(cloud);
    // A backup of any other size is dropped without being copied, since it does not cover the
    // points one to one.
    if (full) {
        const std::uint64_t n = cloud.points.size();
        parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t i = begin; i < end; ++i) {
                cloud.points[i].r = cloud.savedColours[3 * i];
                cloud.points[i].g = cloud.savedColours[3 * i + 1];
                cloud.points[i].b = cloud.savedColours[3 * i + 2];
            }
        });
    }
    cloud.savedColours.clear();
    cloud.colouring = kColourModeStored;
    return full;
}

bool colourByNormal(LoadedOctree& cloud, const NormalColourSettings& settings)
{
    const std::uint64_t n = cloud.points.size();
    if (n == 0 || cloud.normals.size() != n) return false;
    // Comes after the checks, so a refused call leaves the current colours and mode alone.
    restoreStoredColours(cloud);
    cloud.savedColours.resize(std::size_t(n) * 3);
    parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        // Scans hold few distinct quantised normals: each is coloured once per worker.
        NormalValueCache colours;
        // The whole chunk is saved before the loop below overwrites its first colour.
        backUp(cloud, std::size_t(begin), std::size_t(end));
        for (std::uint64_t i = begin; i < end; ++i) {
            const OctNormal& nm = cloud.normals[i];
            OctPoint& p = cloud.points[i];
            if (!nm.valid) {
                p.r = p.g = p.b = 128;
                continue;
            }
            // The colour travels as one integer with red in the lowest byte; the unpacking below
            // relies on that order.
            const std::uint32_t entry = colours(nm, [&] {
                const auto rgb = normalColour(nm.nx / 127.0, nm.ny / 127.0, nm.nz / 127.0, settings);
                return std::uint32_t(rgb[2]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[0];
            });
            p.r = std::uint8_t(entry);
            p.g = std::uint8_t(entry >> 8);
            p.b = std::uint8_t(entry >> 16);
        }
    });
    cloud.colouring = kColourModeStored;
    return true;
}

void colourPointsByHeight(LoadedOctree& cloud, std::size_t first, std::size_t end,
                          const std::array<std::uint8_t, 768>& table, double start, double stop, bool keepStored)
{
    end = std::min(end, cloud.points.size());
    if (first >= end) return;
    if (keepStored && cloud.savedColours.size() < cloud.points.size() * 3) {
        const std::size_t had = cloud.savedColours.size() / 3;
        cloud.savedColours.resize(cloud.points.size() * 3);
        // Starts at the end of the old backup when that lies before `first`: with 100 points saved
        // and `first` at 150, points 100 to 149 are saved as well.
        backUp(cloud, std::min(had, first), end);
    }
    colourRangeByHeight(cloud, first, end, table, start, stop, false);
}

void colourByHeight(LoadedOctree& cloud, const std::array<std::uint8_t, 768>& table, double start, double end)
{
    restoreStoredColours(cloud);
    const std::size_t n = cloud.points.size();
    cloud.savedColours.resize(n * 3);
    colourRangeByHeight(cloud, 0, n, table, start, end, true);
    // Set last, because restoring the stored colours has reset the mode.
    cloud.colouring = kColourModeHeight;
}

}  // namespace zelt
