// The river carved into the valley's ground with its banks, bench and valley sides, the tributary from the
// south edge and the oxbow pond beyond the south bank.
#include "synth/river/builder.h"
#include "synth/river/noise.h"
#include "synth/river/parallel.h"
#include "synth/river/polyline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt::synth::river {
namespace {

// Pins a blend factor to the range 0 to 1, so distances outside a transition keep its end values.
double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
// Cubic ease that is flat at both ends, so terrain blends start and stop without a crease. For
// example, 0.25 gives 0.0625 * 2.5 = 0.156.
double smooth(double t)
{
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

constexpr double kOxbowHalfArc = 2.059488517353309;  // 118 degrees

}  // namespace

// Splits the terrain into a reference, which is the river's water level for this place, and a
// height relative to it. The bank distance is zero or negative inside the channel, where the bed
// applies, and positive on land, where bank, bench, valley sides and noise add up. makeRiver sums
// the two parts.
ProfilePoint Builder::riverHeightAt(double x, double y) const
{
    const double d = bankDistance.sample(x, y);
    const double lat = centreOffset.sample(x, y);
    const double st = riverStation.sample(x, y);
    const double b = bendSide.sample(x, y);
    const double g = clamp01(0.5 * b + 0.5);
    // Up to 40 m from the bank the reference follows the river station, so the level is the same
    // on both sides of a bend. From 120 m outwards it follows plain x. At 80 m the two are mixed
    // half and half.
    const double l = d <= 0 ? 0 : smooth((d - 40) / 80);
    ProfilePoint out;
    out.bankDistance = d;
    out.reference = riverLevel - riverFall * (st + l * (x - st));
    if (d <= 0) {
        // The bed deepens exponentially from the bank towards 3.2 m, and g sets how fast. At 3.2 m
        // from the bank it is about 2.0 m deep for g = 1 but only 0.7 m for g = 0. The noise
        // factor and the depth both vanish at d = 0, so the bed meets the water level exactly at
        // the bank line.
        double bed = 0.04 * std::min(-d / 3, 1.0) * valueNoise(x / 2.5, y / 2.5, seed + 301) -
                     3.2 * (1 - std::exp(d / (13 - 9.8 * g)));
        for (const RiverBar& bar : riverBars) {
            const double a = (st - bar.x) / bar.halfLength, c = (lat - bar.offset) / bar.halfWidth;
            // q is 1 at the bar's centre and 0 on its elliptical rim. The test keeps pow away from
            // negative bases, and the bar rises from 0.7 m below the water at its rim. Taking the
            // maximum means a bar can raise the bed but never deepen it.
            const double q = 1 - a * a - c * c;
            if (q > 0) {
                const double top =
                    (1 + 0.12 * valueNoise(x / 8, y / 8, seed + 302)) * bar.height * std::pow(q, 0.6) - 0.7;
                bed = std::max(bed, top);
            }
        }
        out.height = bed;
        return out;
    }
    const bool north = lat >= 0;
    // b0 is the bank height close to the river, 0.5 m to 2.3 m depending on g. By 110 m out it has
    // blended to a common 1.3 m. The exponential factor starts the bank at zero on the bank line
    // and climbs faster where g is high.
    const double b0 = 0.5 + 1.8 * g;
    const double bank =
        (0.85 + 0.3 * valueNoise(x / 60, 0.37, seed + (north ? 303u : 353u))) *
            (smooth((d - 30) / 80) * (1.3 - b0) + b0) * (1 - std::exp(-d / (6.5 - 5.7 * g))) +
        0.004 * d;
    double E = 0;
    // The bench exists on the north side only. E rises over the 80 m centred on benchStartX and
    // falls from 40 m before benchEndX to 60 m after it. A stretch of 1 m or less counts as no
    // bench.
    if (north && benchEndX > benchStartX + 1)
        E = smooth((x - benchStartX + 40) / 80) * (1 - smooth((x - benchEndX + 40) / 100));
    const double bench = 1.6 * E * smooth((d - 48) / 37);
    const double K = 70 * valueNoise(x / 380 + (north ? 5.3 : 91.7), 0.37, seed + 304) + (north ? 190 : 130);
    // Where the bench is fully present, the foot of the valley side moves out to at least 360 m,
    // which leaves the bench room. Beyond the foot the side climbs as s² / (s² + 1), so it reaches
    // half its height 170 m further on and then levels off.
    const double foot = K + E * (std::max(360.0, K) - K);
    const double s = std::max(d - foot, 0.0) / 170;
    const double sides = (0.8 + 0.45 * fractalNoise(x / 420, y / 420, 2, seed + 305)) * params.relief * s * s /
                         (s * s + 1) * (north ? 1.0 : 0.9);
    const double o = smooth((d - 25) / 215);
    const double undulation = (1 - 0.65 * E) * (3 * o + 0.1) * fractalNoise(x / 85, y / 85, 4, seed + 306);
    const double roughness = 0.25 * o * fractalNoise(x / 17, y / 17, 3, seed + 307);
    out.height = bank + bench + sides + undulation + roughness;
    return out;
}

// Finds the point `offset` metres beyond a bank, measured along the channel's normal at x. The
// sign picks the bank: zero or more is north, negative is south. That is why callers pass -1e-9
// for the south bank line itself and -80 for a point 80 m beyond it.
Vec2 Builder::riverBankPoint(double x, double offset) const
{
    const double u = courseIndex(x);
    const std::size_t b = std::size_t(u);
    const double f = u - double(b);
    // Reads entry b + 1 as well, so courseIndex has to return a position before the last entry.
    auto lerp = [&](const std::vector<double>& v) { return v[b] + (v[b + 1] - v[b]) * f; };
    const double slope = lerp(riverSlope);
    const double root = std::sqrt(1 + slope * slope);
    const Vec2 n = root > 0 ? Vec2{-slope / root, 1 / root} : Vec2{1, 0};
    const double s = offset >= 0 ? 1 : -1;
    const double reach = s * lerp(riverHalfWidth) + offset;
    return {x + reach * n.x, lerp(riverY) + reach * n.y};
}

// Overwrites the ground at every node, so it has to run before the tributary and the oxbow, which
// only cut into existing ground. Each row writes just its own nodes, which lets the rows run in
// parallel. Cancelling leaves the remaining rows unwritten.
void Builder::makeRiver()
{
    parallelRows(
        ny,
        [&](std::int64_t jj) {
            if (synthCancelled(progress)) return;
            const int j = int(jj);
            for (int i = 0; i < nx; ++i) {
                const ProfilePoint p = riverHeightAt(i * cell, j * cell);
                const std::size_t k = scene.node(i, j);
                scene.ground[k] = float(p.reference + p.height);
                // The river id reaches 16 m past the bank, on to dry ground. The depth there turns
                // negative, so makeWaterTruth has both wet and dry nodes between which to place
                // the shore.
                if (p.bankDistance < 16) {
                    scene.waterBase[k] = float(p.reference);
                    scene.waterId[k] = 1;
                }
            }
        },
        8);
    char name[160];
    std::snprintf(name, sizeof name, "river (at the west end; it falls %f m per km)", riverFall * 1000);
    scene.waterBodies.push_back({name, riverLevel});
}

// Carves a winding channel from the river's south bank to the south edge. The centreline is
// indexed from the mouth upstream, and the bed, the water ids and the final level all rely on that
// direction.
void Builder::makeTributary()
{
    const double L = siteLength;
    tributaryDistance.init(siteLength, siteWidth, riverGridCell(siteLength, siteWidth));
    // Filled before the early return below, so a site without a tributary reads as very far from
    // one everywhere.
    std::fill(tributaryDistance.values.begin(), tributaryDistance.values.end(), 1e6f);
    const double xj = std::clamp(0.19 * L + bridgeX, 60.0, L - 60);
    const double slope = courseSlope(xj);
    const double root = std::sqrt(1 + slope * slope);
    const Vec2 n = root > 0 ? Vec2{-slope / root, 1 / root} : Vec2{1, 0};
    const Vec2 P = riverBankPoint(xj, -1e-9);
    // The normal points north, so the mouth lies 3 m inside the channel rather than on the bank
    // line, and the two water areas overlap.
    const Vec2 M{P.x + 3 * n.x, P.y + 3 * n.y};
    const double F = riverLevel - riverFall * xj;
    Rng own(std::uint64_t(seed) * 53 + 3);
    const double direction = own.uniform() < 0.5 ? 1 : -1;
    const double offset = 50 + 80 * own.uniform();
    // The source lies 50 to 130 m to one side of the mouth, and 2 m outside the south edge so that
    // the channel runs off the site.
    const Vec2 U{std::clamp(xj + direction * offset, 30.0, L - 30), -2};
    const double len = std::hypot(U.x - M.x, U.y - M.y);
    if (len < 60) return;
    const Vec2 uh{(U.x - M.x) / len, (U.y - M.y) / len};
    const Vec2 ph{-uh.y, uh.x};
    const int k = std::max(int(len / 28), 4);
    std::vector<Vec2> rough;
    for (int v = 0; v <= k; ++v) {
        const double D = v * len / k;
        // The sine is zero at the first and last point, so the meander sways the middle but leaves
        // the mouth and the source in place.
        const double G = 22 * valueNoise(D / 70, 0.37, seed + 71) * std::sin(v * M_PI / k);
        rough.push_back({M.x + D * uh.x + G * ph.x, M.y + D * uh.y + G * ph.y});
    }
    const std::vector<Vec2> line = resampleByLength(chaikinSmooth(rough, 2, false), 1.0, false);
    std::vector<double> groundAlong(line.size());
    // Sampled before any carving, because the channel would otherwise be measured against its own
    // cut.
    for (std::size_t q = 0; q < line.size(); ++q) groundAlong[q] = scene.groundHeight(line[q].x, line[q].y);
    movingAverage(groundAlong, 10, false);
    std::vector<double> bed(line.size());
    // Going upstream, the bed never drops and rises by at most 0.035 per sample, staying 1.1 m
    // under the smoothed ground where those limits allow. From a bed of 98.0, ground at 99.12
    // gives 98.02, ground at 101 gives 98.035, and ground at 98.5 keeps 98.0.
    for (std::size_t q = 0; q < line.size(); ++q)
        bed[q] = q == 0 ? F - 0.7 : std::max(bed[q - 1], std::min(bed[q - 1] + 0.035, groundAlong[q] - 1.1));
    for (std::size_t s = 0; s + 1 < line.size(); ++s) {
        const Vec2 a = line[s], b = line[s + 1];
        const double Q = 2.2 + 0.9 * valueNoise(double(s) / 23, 0.37, seed + 72);
        const int i0 = std::max(0, int((std::min(a.x, b.x) - 15) / cell));
        const int i1 = std::min(nx - 1, int((std::max(a.x, b.x) + 15) / cell) + 1);
        const int j0 = std::max(0, int((std::min(a.y, b.y) - 15) / cell));
        const int j1 = std::min(ny - 1, int((std::max(a.y, b.y) + 15) / cell) + 1);
        const double ex = b.x - a.x, ey = b.y - a.y, ee = ex * ex + ey * ey;
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                const double px = i * cell, py = j * cell;
                const double t = ee > 0 ? std::clamp(((px - a.x) * ex + (py - a.y) * ey) / ee, 0.0, 1.0) : 0.0;
                const double dist = std::hypot(px - (a.x + t * ex), py - (a.y + t * ey));
                if (dist > 15) continue;
                const double beta = bed[s] + t * (bed[s + 1] - bed[s]);
                // A shallow dish 0.25 m deep out to the half-width Q, then a side slope of 0.6 per
                // metre. Both parts give beta + 0.25 at Q, so there is no step. The test below
                // only lowers ground, so neighbouring segments can overlap.
                const double surface = dist < Q ? beta + 0.25 * (dist / Q) * (dist / Q) : beta + 0.25 + 0.6 * (dist - Q);
                const std::size_t node = scene.node(i, j);
                if (scene.ground[node] > surface) scene.ground[node] = float(surface);
                if (dist < Q + 5 && scene.waterId[node] != 1) {
                    // Water stands 0.3 m above the bed but not below the river's level at the
                    // mouth. As the bed starts 0.7 m under that level, the first stretch is
                    // backwater and takes the river's id 1. It becomes id 3 once the bed is within
                    // 0.3 m of the level.
                    const double level = std::max(beta + 0.3, F);
                    scene.waterBase[node] = float(level);
                    scene.waterId[node] = level <= F + 1e-6 ? 1 : 3;
                }
            }
        }
    }
    HeightGrid& td = tributaryDistance;
    // Keeps the smallest distance to every second line point, within a 40 m window around each.
    // Cells outside the windows keep the fill value of 1e6.
    for (std::size_t q = 0; q < line.size(); q += 2) {
        const Vec2 c = line[q];
        const int i0 = std::max(0, int((c.x - 40) / td.cell)), i1 = std::min(td.nx - 1, int((c.x + 40) / td.cell));
        const int j0 = std::max(0, int((c.y - 40) / td.cell)), j1 = std::min(td.ny - 1, int((c.y + 40) / td.cell));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const float dist = float(std::hypot(i * td.cell - c.x, j * td.cell - c.y));
                if (dist < td.at(i, j)) td.at(i, j) = dist;
            }
    }
    scene.waterBodies.push_back({"tributary (upstream reach, falls towards the river)", bed.back() + 0.3});
}

// Cuts a horseshoe pond of radius 42 m around a centre 80 m beyond the south bank. hasOxbow is set
// only after the site proves large enough, together with the geometry it vouches for.
void Builder::makeOxbowPond()
{
    const double L = siteLength;
    const double xp = std::clamp(0.83 * L, 100.0, L - 110);
    const Vec2 C = riverBankPoint(xp, -80);
    if (C.y < 90 || C.x < 90 || C.x > L - 90) return;
    const double vx = xp - C.x, vy = courseY(xp) - C.y;
    const double h = std::hypot(vx, vy);
    // alpha points from the centre away from the river, so the 236 degree arc opens towards it.
    // The separate case avoids dividing by a zero length.
    const double alpha = h == 0 ? std::atan2(-0.0, -1.0) : std::atan2(-vy / h, -vx / h);
    oxbowCentre = C;
    oxbowRadius = 42;
    oxbowFrom = alpha - kOxbowHalfArc;
    oxbowTo = alpha + kOxbowHalfArc;
    oxbowLevel = riverLevel - riverFall * xp - 0.23;
    hasOxbow = true;
    const Vec2 E1{C.x + 42 * std::cos(oxbowFrom), C.y + 42 * std::sin(oxbowFrom)};
    const Vec2 E2{C.x + 42 * std::cos(oxbowTo), C.y + 42 * std::sin(oxbowTo)};
    const int j0 = std::max(0, int((C.y - 76) / cell)), j1 = std::min(ny - 1, int((C.y + 76) / cell) + 1);
    const int i0 = std::max(0, int((C.x - 76) / cell)), i1 = std::min(nx - 1, int((C.x + 76) / cell) + 1);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const double px = i * cell, py = j * cell;
            // Wrapped to within half a turn of alpha, so the half-arc test works across the jump
            // in atan2.
            double theta = std::atan2(py - C.y, px - C.x) - alpha;
            while (theta > M_PI) theta -= 2 * M_PI;
            while (theta < -M_PI) theta += 2 * M_PI;
            // Distance to the arc, or to the nearer tip beyond its ends, which rounds the ends
            // off.
            const double A = std::abs(theta) <= kOxbowHalfArc
                                 ? std::abs(std::hypot(px - C.x, py - C.y) - 42)
                                 : std::min(std::hypot(px - E1.x, py - E1.y), std::hypot(px - E2.x, py - E2.y));
            const std::size_t node = scene.node(i, j);
            if (A > 30 || scene.waterId[node] == 1) continue;
            const double e = 11 + 2.5 * valueNoise(6 * theta, 0.37, seed + 81);
            // The bed is 1.8 m below the pond level on the arc and reaches that level at A = e.
            // Outside, it rises 0.1 m per metre, so ten metres past the shore the cut is 1 m above
            // the water.
            const double surface = A < e ? oxbowLevel - 1.8 * (1 - (A / e) * (A / e)) : oxbowLevel + 0.1 * (A - e);
            if (scene.ground[node] > surface) scene.ground[node] = float(surface);
            if (A < e + 4) {
                scene.waterBase[node] = float(oxbowLevel);
                scene.waterId[node] = 2;
            }
        }
    }
    scene.waterBodies.push_back({"oxbow pond", oxbowLevel});
}

}  // namespace zelt::synth::river
