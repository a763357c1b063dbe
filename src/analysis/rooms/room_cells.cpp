// The floor and the ceiling from the points near the plane's origin, then every point of the slab between
// them sorted into the grid's cells, and the cells classed as wall, tall or covered.
#include "analysis/rooms/room_state.h"

#include <algorithm>
#include <cmath>

namespace zelt::roomplan {

namespace {

// Stops at 255, since a wrap to 0 would make a crowded cell look empty.
void countUp(std::uint8_t& c) { c = std::uint8_t(c < 255 ? c + 1 : 255); }
// Bins are 2 cm high from -1 m up: bin 50 has its centre at 0.01 m.
double binCentre(int bin) { return (bin + 0.5) * 0.02 - 1.0; }

}  // namespace

// Has to run before classifyCells, which takes the floor, the ceiling and normalsSeen from s.r.
bool findHeights(const PointFeed& feed, RoomState& s, std::string& error)
{
    Result& r = s.r;
    HeightHistogram histogram{};
    const float probe2 = s.p.probeRadius * s.p.probeRadius;
    feed([&](float x, float y, float z, std::int32_t normal) {
        ++r.pointsSeen;
        if (normal != -128) r.normalsSeen = true;
        if (x * x + y * y > probe2 || z < -1.0f || z >= 8.0f) return;
        const int bin = heightBin(z);
        if (bin >= 0 && bin < kHeightBins) ++histogram[std::size_t(bin)];
    });
    const Peak floorPeak = peakInRange(histogram, -0.3, 0.3);
    if (floorPeak.index < 0 || floorPeak.count < 60) {
        error = "no floor under the plane's origin -- is the plane on a floor?";
        return false;
    }
    // The ceiling stands at 2.6 m above the floor until a measured one replaces it;
    // ceilingMeasured tells the two apart.
    r.floorHeight = binCentre(floorPeak.index);
    r.ceilingHeight = r.floorHeight + 2.6;
    r.ceilingMeasured = false;
    const int from = std::max(0, heightBin(r.floorHeight + 1.9));
    const int to = std::min(heightBin(r.floorHeight + 7.0), kHeightBins);
    std::uint32_t most = 0;
    for (int i = from; i < to; ++i) most = std::max(most, histogram[std::size_t(i)]);
    // The lowest bin with a third of the strongest bin's count starts the search, so a ceiling
    // wins over a stronger layer above it: with most at 900, the first bin holding 300 is taken.
    const std::uint32_t threshold = std::max<std::uint32_t>(100, most / 3);
    for (int i = from; i < to; ++i) {
        if (histogram[std::size_t(i)] < threshold) continue;
        // That first bin may be only the lower flank of the peak, so the fullest of the seven bins
        // from it on (14 cm) gives the height.
        int best = i;
        for (int k = i; k < std::min(i + 7, to); ++k)
            if (histogram[std::size_t(k)] > histogram[std::size_t(best)]) best = k;
        const std::uint32_t count = histogram[std::size_t(best)];
        // The ceiling needs a quarter of the floor's count: 500 points against a floor of 2000.
        // Only this first candidate is tried; if it fails, the assumed height stays.
        if (count >= 100 && 4ull * count >= floorPeak.count) {
            r.ceilingHeight = binCentre(best);
            r.ceilingMeasured = true;
        }
        break;
    }
    return true;
}

bool classifyCells(const PointFeed& feed, RoomState& s, std::string& error)
{
    const Params& p = s.p;
    Result& r = s.r;
    s.grid = RoomGrid::around(p.cellSize, p.windowHalfSize);
    s.half = (s.grid.columns - 1) / 2;
    s.bandLow = r.floorHeight + p.bandStart;
    s.bandHigh = r.ceilingHeight - 0.1;
    // One slice of the band's height for each bit of bandBits.
    s.bandStep = (s.bandHigh - s.bandLow) / 32;
    if (s.bandHigh - s.bandLow < 0.8) {
        error = "the ceiling is too close to the floor for a room";
        return false;
    }
    const std::size_t n = s.grid.cells();
    for (auto* layer : {&s.floorHits, &s.ceilingHits, &s.bandCount, &s.uprightCount, &s.underCeiling, &s.wallCell,
                        &s.tallCell, &s.covered})
        layer->assign(n, 0);
    s.bandBits.assign(n, 0);
    const double floor = r.floorHeight, ceiling = r.ceilingHeight;
    feed([&](float x, float y, float z, std::int32_t normal) {
        const int c = s.grid.column(x), w = s.grid.row(y);
        if (!s.grid.contains(c, w)) return;
        if (z < floor - 0.3 || z > ceiling + 0.3) return;
        ++r.pointsInSlab;
        const std::size_t i = s.grid.index(c, w);
        // Floor and ceiling points leave here, so they never add to the band's counts.
        if (std::abs(z - floor) < p.floorTolerance) return countUp(s.floorHits[i]);
        if (std::abs(z - ceiling) < 0.08) return countUp(s.ceilingHits[i]);
        if (z >= s.bandLow && z < s.bandHigh) {
            // The min keeps a quotient rounded up to 32 from shifting past the word's width.
            s.bandBits[i] |= 1u << std::min(31, int((z - s.bandLow) / s.bandStep));
            countUp(s.bandCount[i]);
            if (normal != -128 && std::abs(normal) < 45) countUp(s.uprightCount[i]);
        }
        // Overlaps the band's top, so one point may count in both.
        if (z >= ceiling - 0.35 && z < ceiling - 0.08) countUp(s.underCeiling[i]);
    });
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t bits = s.bandBits[i];
        // pc is how many slices hold points, top those among the upper eight, bottom those among
        // the lowest six.
        const int pc = bitCount(bits), top = bitCount(bits & 0xff000000u), bottom = bitCount(bits & 0x3fu);
        const bool under = s.underCeiling[i] > 0;
        // Something must show just under the ceiling, however full the column is; this keeps
        // furniture from passing as wall.
        bool wall = under && (pc >= 12 || top >= 6 || (bottom >= 4 && pc >= 6));
        // With normals, a column of 8 to 11 slices still passes if 60% of its band points are
        // upright: 12 of 20.
        if (!wall && r.normalsSeen && under && pc >= 8) wall = 10 * int(s.uprightCount[i]) >= 6 * int(s.bandCount[i]);
        s.wallCell[i] = wall;
        s.tallCell[i] = pc >= 9 || wall;
        s.covered[i] = s.floorHits[i] > 0 || s.ceilingHits[i] > 0;
    }
    // Covered cells grow by 0.3 m over shadows behind furniture and missing floor patches.
    const std::vector<std::uint16_t> d = stepDistance(s.grid, s.covered, 16);
    // At 0.05 m cells the reach is 6 steps. The distances were taken before covered changes, so
    // cells added here do not spread further.
    const long reach = std::max(1L, std::lround(0.3 / s.grid.cellSize));
    for (std::size_t i = 0; i < n; ++i)
        if (d[i] <= reach) s.covered[i] = 1;
    return true;
}

}  // namespace zelt::roomplan
