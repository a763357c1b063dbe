// The height profile of every road (ground, a floor above any water, smoothing, pinned ends and junction
// blends) and the road truth: one record and one input polyline per road.
#include "synth/river/builder.h"
#include "synth/river/polyline.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Shifts one end of the profile by the whole delta and fades the shift out with distance along the
// road. The smoothstep weight is 1 at the chosen end and 0 from span onwards: with a span of 14, a
// point 7 m in has w = 0.5 and moves by half the delta. It reads s.back(), so the road must have
// at least one point.
void blendTowards(std::vector<double>& z, const std::vector<double>& s, double delta, double span, bool fromEnd)
{
    const double last = s.back();
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double d = fromEnd ? last - s[i] : s[i];
        const double w = std::clamp(1 - d / span, 0.0, 1.0);
        z[i] += delta * w * w * (3 - 2 * w);
    }
}

}  // namespace

// Lifts the profile to a line falling from the pin at 5.5 %, smooths the kink this makes, then
// shifts the end exactly onto zPin. With zPin at 10, a point 40 m away is raised to at least 7.8.
// The lift never lowers a point, so a road above the pin comes down through the final blend,
// within 14 m of the end.
void Builder::pinRoadEnd(Road& road, double zPin, bool fromEnd)
{
    std::vector<double>& z = road.z;
    const std::vector<double>& s = road.s;
    const double last = s.back();
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = std::max(z[i], zPin - 0.055 * (fromEnd ? last - s[i] : s[i]));
    movingAverage(z, 5, false);  // 11 points, fewer near the ends; roads of fewer than 3 points keep theirs
    blendTowards(z, s, zPin - (fromEnd ? z.back() : z.front()), 14, fromEnd);
}

// Takes the height of the centre point nearest to the given one among the first roadCount roads,
// counting a point only within its road's half width plus 2.5 m. On a tie the earlier road wins.
// When nothing is in reach, z keeps the caller's value, so test the result before using it.
bool Builder::junctionHeight(Vec2 point, int roadCount, double& z) const
{
    double best = 1e300;
    bool found = false;
    for (int r = 0; r < roadCount; ++r) {
        const Road& road = roads[std::size_t(r)];
        const double reach = road.halfWidth + 2.5;
        for (std::size_t i = 0; i < road.centre.size(); ++i) {
            const double d = length(road.centre[i] - point);
            if (d < reach && d < best) {
                best = d;
                z = road.z[i];
                found = true;
            }
        }
    }
    return found;
}

// The index doubles as the road count for junctionHeight, so a road joins only roads stored before
// it, and those must already have their profiles.
void Builder::roadProfile(Road& road, int index)
{
    const std::size_t n = road.centre.size();
    road.s.assign(n, 0);
    road.z.assign(n, 0);
    if (n == 0) return;
    const HeightGrid& g = road.kind == RoadKind::dirt ? softGround : smoothGround;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) road.s[i] = road.s[i - 1] + length(road.centre[i] - road.centre[i - 1]);
        road.z[i] = g.sample(road.centre[i].x, road.centre[i].y);
    }
    if (road.kind == RoadKind::roundabout) {
        double sum = 0;
        for (double v : road.z) sum += v;
        std::fill(road.z.begin(), road.z.end(), sum / double(n));
    }
    // A floor of -1e30 means no limit, since the max in raise() then leaves the height alone.
    std::vector<double> floor(n, -1e30);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 p = road.centre[i];
        // cellIndex clamps to the grid, so a point off the site would otherwise pick up the water
        // of a border cell.
        if (p.x < 0 || p.x > siteLength || p.y < 0 || p.y > siteWidth) continue;
        const std::uint64_t k = scene.cellIndex(p.x, p.y);
        if (scene.waterId[k] == 0) continue;
        const double top = scene.waterBase[k] + scene.maxLevelOffset;
        // The floor is set only where the highest water comes within 0.2 m of the ground or above
        // it. With that water at 11.5, ground at 11.6 gives a floor of 12.5, while ground at 12
        // gives none.
        if (top > scene.ground[k] - 0.2) floor[i] = top + 1.0;
    }
    auto raise = [&] {
        for (std::size_t i = 0; i < n; ++i) road.z[i] = std::max(road.z[i], floor[i]);
    };
    const int radius = road.kind == RoadKind::dirt ? 3 : 6;
    // Averaging pulls raised points down towards their neighbours, so the floor is applied again
    // before each pass and once more after the last.
    for (int pass = 0; pass < 3; ++pass) {
        raise();
        movingAverage(road.z, radius, road.closed);
    }
    raise();
    // NaN marks an end without a pinned height.
    if (!std::isnan(road.zStart)) pinRoadEnd(road, road.zStart, false);
    if (!std::isnan(road.zEnd)) pinRoadEnd(road, road.zEnd, true);
    const double span = road.kind == RoadKind::dirt ? 18 : 30;
    double zj = 0;
    if (road.joinStart && junctionHeight(road.centre.front(), index, zj))
        blendTowards(road.z, road.s, zj - road.z.front(), span, false);
    // The difference is measured after the start blend, which on a road shorter than the span has
    // moved this end too.
    if (road.joinEnd && junctionHeight(road.centre.back(), index, zj))
        blendTowards(road.z, road.s, zj - road.z.back(), span, true);
}

// The road record and the drawn polyline share one simplified centre line, so the two outputs
// agree. The points are copied into the line before truth is moved away.
void Builder::addRoadsInput(const std::string& name, const char* kindText, double width, bool closed,
                            const std::vector<Vec3>& points)
{
    RoadTruth truth;
    truth.name = name;
    truth.kind = kindText;
    truth.width = width;
    truth.closed = closed;
    simplifyPolyline(points, 0.2, truth.centre);
    TruthLine line;
    line.layer = "ROADS_INPUT";
    line.closed = closed;
    line.points = truth.centre;
    scene.roads.push_back(std::move(truth));
    scene.truthLines.push_back(std::move(line));
}

void Builder::writeRoadTruth()
{
    auto pointsOf = [](const Road& r, std::vector<Vec3>& out) {
        for (std::size_t i = 0; i < r.centre.size(); ++i) out.push_back({r.centre[i].x, r.centre[i].y, r.z[i]});
    };
    const Road* north = nullptr;
    const Road* south = nullptr;
    for (const Road& r : roads) {
        if (r.name == "main road (north approach)") north = &r;
        if (r.name == "main road (south approach)") south = &r;
        // The avenue and every road whose name begins with "main road" are skipped here; they are
        // written below as one record each.
        if (r.kind == RoadKind::avenue || r.name.rfind("main road", 0) == 0) continue;
        std::vector<Vec3> pts;
        pointsOf(r, pts);
        addRoadsInput(r.name, roadKindText(r.kind), 2 * r.halfWidth, r.closed, pts);
    }
    // South comes before north so that the two approaches form one continuous line; an absent one
    // adds no points.
    std::vector<Vec3> main;
    if (south) pointsOf(*south, main);
    if (north) pointsOf(*north, main);
    addRoadsInput("main road", "paved", 2 * mainRoadHalfWidth, false, main);
    if (hasTown) {
        std::vector<Vec3> pts;
        // The small tolerance keeps the last point when dualLength falls just short of an even
        // number through rounding.
        for (double s = 0; s <= dualLength + 1e-6; s += 2) {
            const Vec2 p = avenueStart + s * avenueDir;
            pts.push_back({p.x, p.y, smoothGround.sample(p.x, p.y)});
        }
        addRoadsInput("avenue", "avenue", 16.2, false, pts);
    }
}

}  // namespace zelt::synth::river
