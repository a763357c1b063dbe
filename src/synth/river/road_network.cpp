// The valley's road network: the bridge frame, the roundabout and its roads, the town grid, the country roads,
// the farm lanes, the dirt loop, the port road and the power line's route, in their fixed order.
#include "synth/river/builder.h"
#include "synth/river/noise.h"
#include "synth/river/polyline.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace zelt::synth::river {

// The texts follow the enum's values, so a new kind needs its text in the same place; a value out
// of range reads as "paved".
const char* roadKindText(RoadKind kind)
{
    static const char* const texts[5] = {"paved", "street", "dirt", "avenue", "roundabout"};
    const int k = int(kind);
    return k >= 0 && k < 5 ? texts[k] : "paved";
}

namespace {

// Samples the 2D noise along a fixed row, giving a repeatable one-dimensional curve for each seed.
double noiseAlong(double x, std::uint32_t seed) { return valueNoise(x, 0.37, seed); }

// Unit direction of a centre line at point i from its two neighbours.
Vec2 chordAt(const std::vector<Vec2>& line, std::size_t i) { return unitVector(line[i + 1] - line[i - 1]); }

// Keeps the index within 2 .. n - 3 so that chordAt finds both neighbours: 0.99 of 100 points
// gives 99, held to 97. n must be at least 5, or the bounds cross and the unsigned subtraction can
// wrap.
std::size_t boundedIndex(double fraction, std::size_t n)
{
    std::size_t i = std::size_t(std::floor(fraction * double(n)));
    if (i > n - 3) i = n - 3;
    else if (i < 2) i = 2;
    return i;
}

}  // namespace

// The half width is measured square to the course, so the offset along y is longer by the square
// root: a slope of 0.75 stretches it 1.25 times.
double Builder::northBankYAt(double x) const
{
    const double slope = courseSlope(x);
    return courseY(x) + courseHalfWidth(x) * std::sqrt(1 + slope * slope);
}

// Smooths the corners, resamples to about 1 m and appends. The returned reference holds only until
// the next addRoad, which may move the vector's storage, so callers set their flags at once.
Road& Builder::addRoad(const std::string& name, RoadKind kind, double halfWidth, std::vector<Vec2> points,
                       int cornerCuts, bool closed)
{
    Road road;
    road.name = name;
    road.kind = kind;
    road.halfWidth = halfWidth;
    road.closed = closed;
    road.centre = resampleByLength(chaikinSmooth(std::move(points), cornerCuts, closed), 1.0, closed);
    roads.push_back(std::move(road));
    return roads.back();
}

// Row 0 lies on the avenue's line and rows are 62 m apart along its normal, negative ones on the
// southern side. The station indexes crossStations, which must be filled first.
Vec2 Builder::townGridPoint(int station, int row) const
{
    return avenueStart + crossStations[std::size_t(station)] * avenueDir + (62.0 * row) * avenueNormal;
}

// A grid point is usable 45 m inside the site's edges, more than 80 m from the bank, where
// centreOffset is positive, and over 45 m along e from the bridge, which keeps the streets to one
// side of it.
bool Builder::crossStreetFits(int station, int row) const
{
    const Vec2 P = townGridPoint(station, row);
    const Vec2 e{bridgeAxis.y, -bridgeAxis.x};
    return P.x > 45 && P.x < siteLength - 45 && P.y > 45 && P.y < siteWidth - 45 && bankDistance.sample(P.x, P.y) > 80 &&
           centreOffset.sample(P.x, P.y) > 0 && dot(P - bridgeCentre, e) > 45;
}

// The order of addRoad calls is a contract: index 0 is the roundabout that cutRoads expects in
// front, and below, index 2 is read as the south approach and index 4 as the west road. A road
// inserted earlier would shift them.
void Builder::makeRoads()
{
    const double L = siteLength, W = siteWidth;

    // Bridge frame: square to the river at bridgeX, 9 m beyond each bank.
    const double hw = courseHalfWidth(bridgeX);
    bridgeCentre = {bridgeX, courseY(bridgeX)};
    bridgeAxis = unitVector({-courseSlope(bridgeX), 1});
    const Vec2 a = bridgeAxis, e{a.y, -a.x}, w{-a.y, a.x};
    bridgeSouthEnd = bridgeCentre - (hw + 9) * a;
    bridgeNorthEnd = bridgeCentre + (hw + 9) * a;
    // The deck clears the higher of the two bank ends by 0.4 m and the river's level at the bridge
    // by 5.6 m, whichever is higher.
    deckZ = std::max(std::max(smoothGround.sample(bridgeNorthEnd.x, bridgeNorthEnd.y),
                              smoothGround.sample(bridgeSouthEnd.x, bridgeSouthEnd.y)) + 0.4,
                     riverLevel - riverFall * bridgeX + 5.6);

    // Roundabout: north of the bridge, with a town on the line 105 m beyond the town stretch's highest bank.
    hasTown = benchEndX > benchStartX + 150;
    double t = hw + 150;
    double k = 0;
    if (hasTown) {
        // The town line takes 85% of the course's mean slope between the bridge and the end of the
        // bench, and u below becomes the highest intercept of the north bank against that slope,
        // sampled every 5 m.
        k = 0.85 * (courseY(benchEndX) - courseY(bridgeX)) / (benchEndX - bridgeX);
        double u = -1e30;
        for (double x = bridgeX; x <= benchEndX; x += 5) u = std::max(u, northBankYAt(x) - k * x);
        // Solves for where the bridge axis crosses the line y = kx + u + 105. With a vertical
        // axis, k = 0, the bridge at y = 200 and u = 230, t is 135.
        t = (k * bridgeX + u + 105 - bridgeCentre.y) / (a.y - a.x * k);
        t = std::max(t, hw + 90);
    }
    Vec2 C = bridgeCentre + t * a;
    // Pulls the roundabout back along the axis to stay 150 m inside the north edge. The floor of
    // 0.3 limits the step on a slanted axis, and the minimum of hw + 70 has the last word, so on a
    // narrow site it can remain closer to the edge.
    if (C.y > W - 150) {
        t = std::max(t - (C.y - (W - 150)) / std::max(a.y, 0.3), hw + 70);
        C = bridgeCentre + t * a;
    }
    roundaboutCentre = C;
    const double R = roundaboutRadius;

    {
        std::vector<Vec2> ring;
        // The first point is not repeated, because the closed flag supplies the last segment.
        for (int i = 0; i < 48; ++i) {
            const double th = 2 * M_PI * i / 48;
            ring.push_back({C.x + R * std::cos(th), C.y + R * std::sin(th)});
        }
        Road& r = addRoad("roundabout", RoadKind::roundabout, 3.5, ring, 0, true);
        r.urban = true;
        r.footway = 1.5;
    }
    {
        Road& r = addRoad("main road (north approach)", RoadKind::paved, mainRoadHalfWidth,
                          {bridgeNorthEnd, C - R * a}, 0, false);
        r.zStart = deckZ;
        r.joinEnd = true;
    }
    {
        // The road enters 70 m before the bridge in x, held 30 m inside both ends: a bridge at 400
        // gives 330, one at 80 gives 30. It starts at y = -3, outside the site, so it runs right
        // across the edge.
        const double x0 = std::min(std::max(bridgeX - 70, 30.0), L - 30);
        const Vec2 S = bridgeSouthEnd;
        Road& r = addRoad("main road (south approach)", RoadKind::paved, mainRoadHalfWidth,
                          {{x0, -3}, {x0 + 0.25 * (S.x - x0), 0.45 * S.y}, S - 85 * a, S - 30 * a, S}, 3, false);
        r.zEnd = deckZ;
    }
    {
        const Vec2 N0 = C + R * a;
        Road& r = addRoad("north road", RoadKind::paved, 3.3,
                          {N0, N0 + 55 * a, {N0.x + 45, N0.y + 0.6 * (W - N0.y)}, {N0.x + 70, W + 3}}, 3, false);
        r.joinStart = true;
    }
    {
        const Vec2 W0 = C + R * w;
        std::vector<Vec2> pts{W0, W0 + 45 * w};
        // Control points every 150 m follow the river bank at 135 m plus a noise offset. Starting
        // from x = 500 they fall at 350, 200 and 50, and the last point lies 3 m outside the site.
        for (double x = W0.x - 150; x > 40; x -= 150)
            pts.push_back(riverBankPoint(x, 135 + 30 * noiseAlong(x / 260, seed + 91)));
        pts.push_back({-3, riverBankPoint(0, 140).y});
        Road& r = addRoad("west road", RoadKind::paved, 3.3, pts, 3, false);
        r.joinStart = true;
        r.ditches = true;
    }

    if (hasTown) {
        // The avenue takes the direction of the line that placed the roundabout, so it keeps that
        // line's distance from the bank.
        const double phi = std::atan(k);
        avenueDir = {std::cos(phi), std::sin(phi)};
        avenueNormal = {-std::sin(phi), std::cos(phi)};
        avenueStart = C + R * avenueDir;
        // Dividing by the cosine turns the distance in x to the bench's end into a length along
        // the slanted avenue.
        avenueLength = (benchEndX - avenueStart.x) / std::max(std::cos(phi), 0.5);
        dualLength = std::min(0.5 * avenueLength, 300.0);
        for (int side : {1, -1}) {
            std::vector<Vec2> pts;
            for (double s = 0; s <= dualLength + 1e-6; s += 2) {
                // Both lanes start and end on the avenue's axis and part over 24 m at each end. At
                // the full offset of 4.7 m their centres are 9.4 m apart, which leaves 2.6 m
                // between carriageways of half width 3.4.
                const double off = 4.7 * smoothStep(s / 24) * smoothStep((dualLength - s) / 24);
                pts.push_back(avenueStart + s * avenueDir + (side * off) * avenueNormal);
            }
            Road& r = addRoad(side > 0 ? "avenue (north lane)" : "avenue (south lane)", RoadKind::avenue, 3.4, pts, 0,
                              false);
            r.urban = true;
            r.footway = 2.0;
            r.joinStart = true;
        }
        {
            Road& r = addRoad("avenue (east part)", RoadKind::street, 4.0,
                              {avenueStart + dualLength * avenueDir, avenueStart + avenueLength * avenueDir}, 0, false);
            r.urban = true;
            r.footway = 2.0;
        }
        {
            const Vec2 E0 = avenueStart + avenueLength * avenueDir;
            std::vector<Vec2> pts{E0, E0 + 50 * avenueDir};
            for (double x = E0.x + 160; x < L - 40; x += 150)
                pts.push_back(riverBankPoint(x, 150 + 30 * noiseAlong(x / 240, seed + 92)));
            pts.push_back({L + 3, riverBankPoint(L, 150).y});
            addRoad("east road", RoadKind::paved, 3.3, pts, 3, false);
        }

        // For an avenue of 400 m the crossings fall at 78, 170, 262 and 354 m.
        for (double st = 78; st < avenueLength - 12; st += 92) crossStations.push_back(st);
        const int n = int(crossStations.size());
        rowMin = rowMax = 0;
        std::vector<bool> marked(std::size_t(n), false);
        std::vector<int> south(std::size_t(n), 0), north(std::size_t(n), 0);
        std::vector<Vec2> reachEnds;
        for (int i = 0; i < n; ++i) {
            if (!crossStreetFits(i, 0)) continue;
            marked[std::size_t(i)] = true;
            // Extends from the avenue one row at a time, up to six south and three north, stopping
            // at the first point that does not fit. The rows between so and no are therefore
            // unbroken, and covers() below relies on that.
            int so = 0, no = 0;
            while (so > -6 && crossStreetFits(i, so - 1)) --so;
            while (no < 3 && crossStreetFits(i, no + 1)) ++no;
            south[std::size_t(i)] = so;
            north[std::size_t(i)] = no;
            rowMin = std::min(rowMin, so);
            rowMax = std::max(rowMax, no);
            Vec2 S = townGridPoint(i, so);
            bool reaches = false;
            // Walks the southern end on in 1 m steps until it is 42 m from the bank. The walk
            // gives up after 150 steps, near the southern edge, or within 24 m of the bridge axis.
            if (bankDistance.sample(S.x, S.y) > 42) {
                int moves = 0;
                for (int step = 0; step < 150; ++step) {
                    if (!(S.y > 20 && dot(S - bridgeCentre, e) > 24)) break;
                    S = S - avenueNormal;
                    ++moves;
                    if (bankDistance.sample(S.x, S.y) <= 42) break;
                }
                // The half metre of slack accepts a walk that another limit stopped just short,
                // while four moves or fewer do not count as reaching the river.
                reaches = bankDistance.sample(S.x, S.y) <= 42.5 && moves > 4;
            }
            // Ends are kept in station order for the riverside street; a walk that failed is
            // undone and the street ends at its last row.
            if (reaches) reachEnds.push_back(S);
            else S = townGridPoint(i, so);
            Road& r = addRoad("cross street " + std::to_string(i + 1), RoadKind::street, 3.0,
                              {S, townGridPoint(i, no)}, 0, false);
            r.urban = true;
            r.footway = 1.6;
            r.flareStart = r.flareEnd = 2.5;
        }
        // Row 0 is left out because the avenue itself runs there.
        for (int row : {-6, -5, -4, -3, -2, -1, 1, 2, 3}) {
            auto covers = [&](int i) {
                return marked[std::size_t(i)] && south[std::size_t(i)] <= row && row <= north[std::size_t(i)];
            };
            // Joins each run of neighbouring stations covering this row into one street. If
            // stations 0, 1, 2 and 4 cover it, one street spans 0 to 2 and station 4 gets none, as
            // a street needs two ends. Separate runs in a row share the same name.
            for (int i = 0; i < n;) {
                if (!(covers(i) && i + 1 < n)) {
                    ++i;
                    continue;
                }
                int last = i;
                while (last + 1 < n && covers(last + 1)) ++last;
                if (last > i) {
                    Road& r = addRoad(std::string("street ") + (row < 0 ? "S" : "N") + std::to_string(std::abs(row)),
                                      RoadKind::street, 3.0, {townGridPoint(i, row), townGridPoint(last, row)}, 0,
                                      false);
                    r.urban = true;
                    r.footway = 1.6;
                    r.flareStart = r.flareEnd = 2.5;
                }
                i = last + 1;
            }
        }
        if (reachEnds.size() >= 2) {
            const Vec2 Sa = reachEnds.front(), Sb = reachEnds.back();
            std::vector<Vec2> pts{Sa};
            const double tb = riverStation.sample(Sb.x, Sb.y);
            // Fills in points 42 m from the bank, strictly between the two ends in river station:
            // ends at 100 and 120 give 104, 108 and 112.
            for (double ts = riverStation.sample(Sa.x, Sa.y) + 4; ts < tb - 4; ts += 4)
                pts.push_back(riverBankPoint(ts, 42));
            pts.push_back(Sb);
            Road& r = addRoad("riverside street", RoadKind::street, 3.0, pts, 1, false);
            r.urban = true;
            r.footway = 1.6;
        }
    } else {
        const Vec2 E0 = C + R * e;
        std::vector<Vec2> pts{E0, E0 + 45 * e};
        for (double x = E0.x + 150; x < L - 40; x += 150)
            pts.push_back(riverBankPoint(x, 140 + 30 * noiseAlong(x / 240, seed + 92)));
        pts.push_back({L + 3, riverBankPoint(L, 140).y});
        Road& r = addRoad("east road", RoadKind::paved, 3.3, pts, 3, false);
        r.joinStart = true;
    }

    // The south approach's resampled line: the bounded site always makes it longer than 171 m.
    const std::vector<Vec2> Q = roads[2].centre;
    assert(Q.size() > 4);
    {
        // Branches off 170 points, about 170 m, before the bridge end: of 300 points it takes
        // index 129. The signed arithmetic keeps a short line from wrapping before the lower bound
        // of 3 applies.
        const Vec2 P0 = Q[std::size_t(std::max<std::ptrdiff_t>(std::ptrdiff_t(Q.size()) - 171, 3))];
        std::vector<Vec2> pts{P0};
        for (double x = P0.x + 110; x < L - 30; x += 140) {
            double h = 150 + 40 * noiseAlong(x / 300, seed + 93);
            // Beside the oxbow the road keeps at least 172 m from the bank, so it swings round it;
            // the bound on y below then takes precedence and holds it 42 m inside the southern
            // edge.
            if (hasOxbow && std::abs(x - oxbowCentre.x) < oxbowRadius + 90) h = std::max(h, 172.0);
            Vec2 p = riverBankPoint(x, -h);
            p.y = std::max(p.y, 42.0);
            pts.push_back(p);
        }
        pts.push_back({L + 3, std::max(riverBankPoint(L, -150).y, 42.0)});
        Road& r = addRoad("dirt road east", RoadKind::dirt, 1.9, pts, 3, false);
        r.joinStart = true;
    }
    // Must directly follow the dirt road's addRoad, since it reads the last road. The points are
    // copied because the roads added below may move the vector's storage.
    const std::vector<Vec2> D = roads.back().centre;
    assert(D.size() >= 5);
    const int lanes = std::clamp(int(std::lround(L / 550)), 1, 6);
    for (int j = 0; j < lanes; ++j) {
        // Spreads the lanes over 26% to 88% of the dirt road, each in the middle of its share: two
        // lanes leave at 41.5% and 72.5%.
        const std::size_t i = boundedIndex((j + 0.5) * 0.62 / lanes + 0.26, D.size());
        const Vec2 p = D[i], tt = chordAt(D, i);
        // Of the two normals this picks the one with negative y, so farms lie on the southern side
        // whichever way the road runs.
        const Vec2 d = tt.x > 0 ? Vec2{tt.y, -tt.x} : Vec2{-tt.y, tt.x};
        // The length, 80 to just under 110 m, is hashed from seed and lane index instead of drawn
        // in sequence, so a skipped lane does not alter the ones after it.
        const std::uint32_t h = lowbias32(lowbias32(0x25B5C17Cu - seed * 0x3D4D51C3u) - std::uint32_t(j) * 0x61C8864Fu);
        const double len = 80 + 30 * double(h) / 4294967296.0;
        const Vec2 F = p + len * d;
        // A rejected site drops its lane as well, which leaves a gap in the lane numbers but keeps
        // farmSites and farmDirections in step.
        if (!(F.x >= 60 && F.x <= L - 60 && F.y >= 55 && bankDistance.sample(F.x, F.y) >= 80)) continue;
        Road& r = addRoad("farm lane " + std::to_string(j + 1), RoadKind::dirt, 1.5,
                          {p, p + 30 * d + 6 * tt, F - 31 * d}, 2, false);
        r.joinStart = true;
        farmSites.push_back(F);
        farmDirections.push_back(d);
    }
    {
        const std::size_t i = boundedIndex(0.45, D.size());
        const Vec2 p = D[i], tt = chordAt(D, i);
        // This normal has positive y, so the loop lies across the road from the farms.
        const Vec2 nn = tt.x >= 0 ? Vec2{-tt.y, tt.x} : Vec2{tt.y, -tt.x};
        const Vec2 G = p + 62 * nn;
        if (bankDistance.sample(G.x, G.y) > 55 && G.x > 70 && G.x < L - 70) {
            std::vector<Vec2> ring;
            for (int q = 0; q < 40; ++q) {
                const double th = 2 * M_PI * q / 40;
                // An ellipse with half axes of 44 m along the road and 26 m across it. Its centre
                // is 62 m away, so the loop lane runs 36 m from the road to the loop's near side.
                ring.push_back(G + (44 * std::cos(th)) * tt + (26 * std::sin(th)) * nn);
            }
            addRoad("dirt loop", RoadKind::dirt, 1.5, ring, 0, true);
            Road& r = addRoad("loop lane", RoadKind::dirt, 1.5, {p, G - 26 * nn}, 0, false);
            r.joinStart = true;
            r.joinEnd = true;
        }
    }
    {
        const double J = std::max(0.09 * L, 70.0);
        const Vec2 Q1 = Q[std::size_t(std::max<std::ptrdiff_t>(std::ptrdiff_t(Q.size()) - 101, 3))];
        // The port road is built only with more than 120 m between its branch point and the port
        // in x; otherwise hasPort and the port's fields are not set here.
        if (Q1.x > J + 120) {
            std::vector<Vec2> pts{Q1};
            for (double x = Q1.x - 100; x > J + 50; x -= 120)
                pts.push_back(riverBankPoint(x, -(75 + 20 * noiseAlong(x / 200, seed + 95))));
            const Vec2 P = riverBankPoint(J, -30);
            // Ends 22 m beside the port point in x, not on it.
            pts.push_back({P.x + 22, P.y});
            Road& r = addRoad("port road", RoadKind::dirt, 1.9, pts, 3, false);
            r.joinStart = true;
            portPoint = P;
            hasPort = true;
            portRiverDir = unitVector({1, courseSlope(J)});
        }
    }
    {
        const std::vector<Vec2> V = roads[4].centre;
        // More than 200 points put the index at 110 or above, so chordAt has both neighbours
        // without boundedIndex.
        if (V.size() > 200) {
            const std::size_t i = std::size_t(std::floor(0.55 * double(V.size())));
            const Vec2 p = V[i], tt = chordAt(V, i);
            const Vec2 nn = tt.x >= 0 ? Vec2{-tt.y, tt.x} : Vec2{tt.y, -tt.x};
            const Vec2 F = p + 95 * nn;
            if (F.y < W - 55 && F.x > 60) {
                Road& r = addRoad("farm lane north", RoadKind::dirt, 1.5, {p, p + 35 * nn - 5 * tt, F - 31 * nn}, 2,
                                  false);
                r.joinStart = true;
                farmSites.push_back(F);
                farmDirections.push_back(nn);
            }
        }
    }
    powerLine.present = L >= 800;
    // Only sites of 800 m or more carry the line. At L = 1000 it slants from x = 35 to x = 125 and
    // starts and ends 6 m outside the site.
    if (powerLine.present) {
        powerLine.from = {0.035 * L, -6};
        powerLine.to = {0.125 * L, W + 6};
    }

    // Profiles are computed once the whole network exists and in the order the roads were added;
    // the truth is written after the last of them.
    for (std::size_t r = 0; r < roads.size(); ++r) roadProfile(roads[r], int(r));
    writeRoadTruth();
}

}  // namespace zelt::synth::river
