/*
 * Samples ground points round building outlines and turns them into one height per footprint.
 * groundHeights collects the footprints to measure, runs sampleGround over them with a widening
 * reach, then goes through the list three times: medians for those that found samples, borrowed or
 * fallback heights for the rest, and courtyards last, from their owners. The Sampling records in
 * work share the footprints' indexes and carry the heights from the reading to the medians.
 * Footprints and stats are written after the last read, so a cancelled or failed run leaves them
 * as they were.
 */
#include "analysis/buildings/ground_heights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelt::buildings {

namespace {

constexpr double kIndexCell = 32, kTile = 256;
constexpr std::size_t kMaxSamples = 2048;

// Packs two signed cell numbers into one key. The casts through 32 bits keep a negative cy from
// spilling its sign into the half of cx: cell (-1, 2) gives 0xFFFFFFFF00000002.
std::uint64_t cellKey(std::int64_t cx, std::int64_t cy)
{
    return std::uint64_t(std::uint32_t(std::int32_t(cx))) << 32 | std::uint32_t(std::int32_t(cy));
}

std::int64_t indexCell(double v) { return std::int64_t(std::floor(v / kIndexCell)); }

// A footprint's widened box and its even thinning of the ground heights seen in its band.
struct Sampling {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<float> samples;
    std::uint32_t stride = 1;
    std::uint32_t seen = 0;

    // Keeps samples[i] equal to height number i * stride of those seen. When 2048 are held, the
    // even places are kept and the stride doubles, so 1024 remain and the next one taken is still
    // in step: after heights 0 to 2047 at stride 1, height 2048 comes next at stride 2. Memory
    // stays bounded however many points lie in the band.
    void add(float z)
    {
        if (seen % stride == 0) samples.push_back(z);
        ++seen;
        if (samples.size() >= kMaxSamples) {
            for (std::size_t i = 0; i < samples.size() / 2; ++i) samples[i] = samples[2 * i];
            samples.resize(samples.size() / 2);
            stride *= 2;
        }
    }
};

// One pass over the ground points round the footprints listed in `which`, each sampled within `band` of its
// walls into work[f]; false when cancelled or the reader failed.
bool sampleGround(const std::vector<Footprint>& footprints, const std::vector<std::size_t>& which, double band,
                  const GroundReader& reader, const std::function<bool()>& cancelled, std::vector<Sampling>& work,
                  std::uint64_t& pointsRead, std::string& error)
{
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> index;
    double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const std::size_t f : which) {
        const Footprint& fp = footprints[f];
        Sampling& s = work[f];
        // The box is rebuilt for the current band. The sample counters need no reset, because the
        // first height offered is stored, so a footprint that comes back without samples has seen
        // none.
        s.minX = s.minY = std::numeric_limits<double>::infinity();
        s.maxX = s.maxY = -std::numeric_limits<double>::infinity();
        for (const Point2& p : fp.points) {
            s.minX = std::min(s.minX, p[0]), s.maxX = std::max(s.maxX, p[0]);
            s.minY = std::min(s.minY, p[1]), s.maxY = std::max(s.maxY, p[1]);
        }
        s.minX -= band, s.minY -= band, s.maxX += band, s.maxY += band;
        for (std::int64_t cx = indexCell(s.minX); cx <= indexCell(s.maxX); ++cx)
            for (std::int64_t cy = indexCell(s.minY); cy <= indexCell(s.maxY); ++cy) index[cellKey(cx, cy)].push_back(f);
        lo[0] = std::min(lo[0], s.minX), lo[1] = std::min(lo[1], s.minY);
        hi[0] = std::max(hi[0], s.maxX), hi[1] = std::max(hi[1], s.maxY);
    }
    if (which.empty()) return true;

    std::vector<PointXYZ> points;
    const auto tileOf = [](double v) { return std::int64_t(std::floor(v / kTile)); };
    for (std::int64_t g = tileOf(lo[1]); g <= tileOf(hi[1]); ++g)
        for (std::int64_t k = tileOf(lo[0]); k <= tileOf(hi[0]); ++k) {
            if (cancelled && cancelled()) return false;
            const double x0 = kTile * double(k), y0 = kTile * double(g), x1 = kTile * double(k + 1), y1 = kTile * double(g + 1);
            bool needed = false;
            // The small step back from the upper edge keeps the neighbouring tile's first cells
            // out of the test: tile 0 checks cells 0 to 7, not 8.
            for (std::int64_t cx = indexCell(x0); cx <= indexCell(x1 - 1e-9) && !needed; ++cx)
                for (std::int64_t cy = indexCell(y0); cy <= indexCell(y1 - 1e-9) && !needed; ++cy)
                    needed = index.count(cellKey(cx, cy)) != 0;
            if (!needed) continue;
            points.clear();
            if (!reader({x0, y0}, {x1, y1}, points, error)) return false;
            // Counts what the reader delivered, before the filters below, so that the caller can
            // tell a region without ground from a band that merely missed it.
            pointsRead += points.size();
            std::uint64_t number = 0;
            for (const PointXYZ& q : points) {
                const double x = q[0], y = q[1];
                // A point on a shared tile edge belongs to the tile on its upper side, so it is
                // not sampled twice even if the reader returns it for both. The test is written so
                // that a NaN coordinate fails it.
                if (!(x >= x0 && x < x1 && y >= y0 && y < y1)) continue;
                if (number++ % 8 != 0) continue;  // one point in eight
                const auto it = index.find(cellKey(indexCell(x), indexCell(y)));
                if (it == index.end()) continue;
                for (const std::size_t f : it->second) {
                    Sampling& s = work[f];
                    // The cheap box test spares most of the ring distance work, since an index
                    // cell is usually larger than the part of the box in it.
                    if (x < s.minX || x > s.maxX || y < s.minY || y > s.maxY) continue;
                    const Ring& ring = footprints[f].points;
                    if (pointInRing(ring, {x, y}) || distanceToRing(ring, {x, y}) > band) continue;
                    s.add(q[2]);
                }
            }
        }
    return true;
}

}  // namespace

bool groundHeights(std::vector<Footprint>& footprints, const GroundReader& reader, const BuildingParams& params,
                   BuildingStats& stats, const std::function<bool()>& cancelled, std::string& error, double fallbackZ)
{
    // The lower limit also keeps the widening loop going: a reach of zero would stay zero when
    // doubled.
    const double band = std::max(params.bldGroundBand, 0.1);
    std::vector<Sampling> work(footprints.size());
    std::vector<std::size_t> lacking;
    for (std::size_t f = 0; f < footprints.size(); ++f)
        if (!footprints[f].courtyard && !footprints[f].points.empty()) lacking.push_back(f);
    if (lacking.empty()) return true;
    // The band first; a footprint that finds no ground there looks again at twice the distance, up to 32 times
    // the band, before it borrows a neighbour's height: the ground round a building that fills its tile may lie
    // beyond the band, a parking lot's width away. A pass whose tiles held no ground at all ends the search.
    for (double reach = band; !lacking.empty() && reach <= 32 * band; reach *= 2) {
        std::uint64_t pointsRead = 0;
        if (!sampleGround(footprints, lacking, reach, reader, cancelled, work, pointsRead, error)) return false;
        // One sample is enough to leave the search; the wider passes read ground just for those
        // still without.
        lacking.erase(std::remove_if(lacking.begin(), lacking.end(), [&](std::size_t f) { return !work[f].samples.empty(); }),
                      lacking.end());
        if (pointsRead == 0) break;
    }

    std::vector<Point2> centres(footprints.size());
    std::vector<std::size_t> withGround;
    for (std::size_t f = 0; f < footprints.size(); ++f) {
        Footprint& fp = footprints[f];
        if (fp.courtyard || fp.points.empty()) continue;
        Point2 c{0, 0};
        for (const Point2& p : fp.points) c[0] += p[0], c[1] += p[1];
        // The mean of the corners, not the centroid of the area. It is needed for footprints
        // without samples too, as the borrowing below measures from it.
        centres[f] = {c[0] / double(fp.points.size()), c[1] / double(fp.points.size())};
        std::vector<float>& s = work[f].samples;
        if (s.empty()) continue;
        // Puts the median in place without a full sort; the order of the samples no longer
        // matters. With four samples index 2 is taken, the third smallest.
        std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
        fp.groundZ = s[s.size() / 2];
        fp.hasGround = true;
        withGround.push_back(f);
    }
    for (std::size_t f = 0; f < footprints.size(); ++f) {
        Footprint& fp = footprints[f];
        if (fp.courtyard || fp.points.empty() || fp.hasGround) continue;
        // hasGround stays false here, which tells a borrowed or fallback height from a measured
        // one.
        ++stats.withoutGround;
        // Without any footprint that found ground the run's own fallback stands in, never a height of nothing.
        fp.groundZ = fallbackZ;
        double best = std::numeric_limits<double>::infinity();
        // Just measured footprints are searched, so a borrowed height is not passed on. Squared
        // distances order the same as real ones, and on a tie the earlier footprint wins.
        for (const std::size_t g : withGround) {
            const double dx = centres[g][0] - centres[f][0], dy = centres[g][1] - centres[f][1];
            const double d = dx * dx + dy * dy;
            if (d < best) best = d, fp.groundZ = footprints[g].groundZ;
        }
    }
    // This has to follow both loops above, because the owner's height may itself be borrowed. A
    // courtyard whose owner index is out of range keeps the values it came with.
    for (Footprint& fp : footprints)
        if (fp.courtyard && fp.owner >= 0 && std::size_t(fp.owner) < footprints.size()) {
            fp.groundZ = footprints[std::size_t(fp.owner)].groundZ;
            fp.hasGround = footprints[std::size_t(fp.owner)].hasGround;
        }
    return true;
}

}  // namespace zelt::buildings
