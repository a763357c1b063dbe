// Cars, vans, trucks and boats, each with a material of its own whose presence span says when in the survey
// it is there: parked along streets, passing on the roads, standing in yards, on the river, and the jetty.
#include "synth/river/builder.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Builds vehicles and boats from a few stacked boxes and sets them on the ground or water height
// found at one point. The make methods choose positions along roads, in yards and on the river,
// then hand over to addVehicle or addBoat. Presence is stored on the material, so objects with
// different spans cannot share one. The methods draw from the builder's shared rng, so a change in
// the number or order of draws in one alters what later calls produce. Roads, yards, water and the
// road rasters must exist beforehand.
constexpr int kCar = 31, kBoat = 39, kWoodDeck = 41;

bool insideBy(Vec2 p, double margin, double L, double W)
{
    return p.x >= margin && p.y >= margin && p.x <= L - margin && p.y <= W - margin;
}

}  // namespace

// About 65 in 100 stay for the whole survey. The others get one cut between 0.1 and 0.9: at t =
// 0.4 half of them leave then and half arrive then.
void Builder::pickPresence(float& from, float& until)
{
    from = -1e30f;
    until = 1e30f;
    if (rng.uniform() >= 0.35) return;
    const double t = 0.1 + 0.8 * rng.uniform();
    if (rng.uniform() < 0.5) until = float(t);
    else from = float(t);
}

void Builder::addVehicle(Vec2 P, double h, float from, float until, int kind)
{
    static const double bounds[7] = {0.30, 0.52, 0.67, 0.79, 0.87, 0.93, 0.97};
    static const int colours[8][3] = {{236, 236, 236}, {190, 192, 196}, {30, 30, 34},  {110, 112, 118},
                                      {170, 30, 34},   {36, 62, 130},   {200, 170, 60}, {60, 110, 70}};
    // The bounds are cumulative shares: u = 0.6 passes 0.30 and 0.52 and stops at row 2, while
    // 0.97 and above takes the eighth colour.
    const double u = rng.uniform();
    int row = 0;
    while (row < 7 && !(u < bounds[row])) ++row;
    auto material = [&](int r, int g, int b) {
        const int m = addMaterial(kCar, 1, r, g, b);
        scene.materials[std::size_t(m)].presentFrom = from;
        scene.materials[std::size_t(m)].presentUntil = until;
        return m;
    };
    const int m = material(colours[row][0], colours[row][1], colours[row][2]);
    const double g = scene.groundHeight(P.x, P.y);
    const Vec2 d{std::cos(h), std::sin(h)};
    if (kind == 0) {
        addOrientedBox(P, h, 2.1, 0.85, g + 0.22, g + 0.82, m);
        addOrientedBox(P - 0.2 * d, h, 1.05, 0.76, g + 0.82, g + 1.42, m);
    } else if (kind == 1) {
        addOrientedBox(P, h, 2.5, 0.95, g + 0.3, g + 1.0, m);
        addOrientedBox(P + 0.9 * d, h, 0.9, 0.9, g + 1.0, g + 1.8, m);
    } else {
        addOrientedBox(P + 3.2 * d, h, 1.1, 1.2, g + 0.5, g + 2.7, m);
        // The cargo box has its own colour and so a second material. The lambda gives it the same
        // span, or cab and load would come and go at different times.
        const int cargo = material(214, 214, 208);
        addOrientedBox(P - 1.2 * d, h, 3.4, 1.25, g + 1.0, g + 3.5, cargo);
    }
    ++vehicles;
}

void Builder::addBoat(Vec2 P, double h, double a, double b, bool cabin, bool transient)
{
    if (!insideBy(P, 6, siteLength, siteWidth)) return;
    const std::uint64_t k = scene.cellIndex(P.x, P.y);
    if (scene.waterId[k] == 0 || scene.waterBase[k] - scene.ground[k] < 0.3) return;
    // Separate initialisers fix the order of the draws; as arguments of one call their order would
    // be unspecified.
    const int blue = rng.rangeInt(190, 235), green = rng.rangeInt(180, 235), red = rng.rangeInt(180, 235);
    const int m = addMaterial(kBoat, 1, red, green, blue);
    if (transient) pickPresence(scene.materials[std::size_t(m)].presentFrom, scene.materials[std::size_t(m)].presentUntil);
    const double wl = scene.waterBase[k];
    addOrientedBox(P, h, a, b, wl - 0.15, wl + 0.42, m);
    if (cabin) addOrientedBox(P - (0.3 * a) * Vec2{std::cos(h), std::sin(h)}, h, 0.4 * a, 0.8 * b, wl + 0.42, wl + 2.0, m);
}

void Builder::makeParkedVehicles()
{
    // The cap limits the chance per place to 0.17 * 1.5 = 0.255, however dense the town is.
    const double density = std::min(params.townDensity, 1.5);
    for (std::size_t r = 0; r < roads.size(); ++r) {
        const Road& road = roads[r];
        const std::size_t n = road.centre.size();
        if (road.kind != RoadKind::street || n <= 28) continue;
        for (std::size_t j = 14; j + 14 < n; j += 6) {
            for (int e : {-1, 1}) {
                if (!(rng.uniform() < 0.17 * density)) continue;
                const Vec2 d = unitVector(road.centre[j + 1] - road.centre[j - 1]), m{-d.y, d.x};
                const Vec2 S = road.centre[j] + (e * (road.halfWidth - 1.15)) * m;
                bool fits = true;
                // Three points over 6 m must belong to this road and have a clearance below -0.5,
                // which keeps cars out of junction cells assigned to another road. insideBy is
                // tested first, so the road rasters are read only for points on the site.
                for (const Vec2 q : {S - 3 * d, S, S + 3 * d}) {
                    const std::uint64_t k = scene.cellIndex(q.x, q.y);
                    if (!insideBy(q, 2, siteLength, siteWidth) || roadIndex[k] != std::int16_t(r) ||
                        !(roadClearance[k] < -0.5)) {
                        fits = false;
                        break;
                    }
                }
                if (!fits) continue;
                float from = 0, until = 0;
                pickPresence(from, until);
                const int kind = rng.uniform() < 0.15 ? 1 : 0;
                addVehicle(S, std::atan2(d.y, d.x) + (e == -1 ? M_PI : 0.0), from, until, kind);
            }
        }
    }
}

void Builder::makeMovingVehicles()
{
    for (const Road& road : roads) {
        if (road.kind != RoadKind::paved && road.kind != RoadKind::avenue) continue;
        const std::size_t n = road.centre.size();
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Signed arithmetic keeps short roads from wrapping: n = 100 gives indices 0 to 83,
            // while n = 5 gives 0 or 1, which the next test drops.
            const std::size_t i =
                std::size_t(std::floor(rng.uniform() * double(std::max<std::ptrdiff_t>(std::ptrdiff_t(n) - 9, 9) - 7)));
            if (i + 9 >= n) continue;
            const Vec2 d = unitVector(road.centre[i + 9] - road.centre[i + 7]), m{-d.y, d.x};
            const Vec2 P = road.centre[i + 8] + (road.kind == RoadKind::paved ? -1.7 : 0.0) * m;
            if (!insideBy(P, 3, siteLength, siteWidth)) continue;
            const float t = float(rng.uniform());
            int kind = 2;
            // A quarter are trucks; of the rest 30 in 100 are vans, which makes 22.5 in 100
            // overall.
            if (!(rng.uniform() < 0.25)) kind = rng.uniform() < 0.3 ? 1 : 0;
            // The span is only 0.008 wide, such as 0.496 to 0.504, so the vehicle shows up
            // briefly, as if passing.
            addVehicle(P, std::atan2(d.y, d.x), t - 0.004f, t + 0.004f, kind);
        }
    }
}

void Builder::makeYardVehicles()
{
    for (const Yard& y : yards) {
        const int count = y.kind == 2 ? 1 + int(3 * rng.uniform()) : 1 + int(2 * rng.uniform());
        const Vec2 u{std::cos(y.angle), std::sin(y.angle)}, v{-u.y, u.x};
        for (int c = 0; c < count; ++c) {
            const double across = (2 * rng.uniform() - 1) * y.halfWidth;
            const double along = (2 * rng.uniform() - 1) * y.halfLength;
            const Vec2 P = y.centre + along * u + across * v;
            if (!insideBy(P, 6, siteLength, siteWidth)) continue;
            const int fx = std::clamp(int(std::floor(P.x)), 0, footprintNx - 1);
            const int fy = std::clamp(int(std::floor(P.y)), 0, footprintNy - 1);
            // Only the value 2 blocks a yard vehicle, whereas canPlace refuses every non-zero
            // footprint value.
            if (footprint[std::size_t(fy) * std::size_t(footprintNx) + std::size_t(fx)] == 2) continue;
            float from = 0, until = 0;
            pickPresence(from, until);
            const double heading = rng.uniform() < 0.5 ? y.angle : y.angle + M_PI / 2;
            addVehicle(P, heading, from, until, y.kind == 2 ? 2 : 1);
        }
    }
}

void Builder::makeRiverBoatsAndJetty()
{
    // A site without a town has a bench of zero length and so gets neither these boats nor the
    // jetty.
    if (!(benchEndX > benchStartX + 100)) return;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const double u1 = rng.uniform(), u2 = rng.uniform();
        const double x = benchStartX + 20 + u1 * (benchEndX - benchStartX - 40);
        const double sigma = courseSlope(x);
        const double o = 4 + 5 * rng.uniform();
        const Vec2 n = unitVector({-sigma, 1});
        // n points to larger y, so the boat lies 4 to 9 m from the bank point towards smaller y.
        // addBoat drops it where the water is under 0.3 m deep, so fewer than seven may remain.
        addBoat(riverBankPoint(x, 1e-9) - o * n, std::atan2(sigma, 1), 2.2 + u2, 0.75, false, true);
    }
    const double x = benchStartX + 0.4 * (benchEndX - benchStartX);
    const Vec2 n = unitVector({-courseSlope(x), 1});
    const Vec2 P = riverBankPoint(x, 1e-9) - 4.5 * n;
    const std::uint64_t k = scene.cellIndex(P.x, P.y);
    if (scene.waterId[k] == 0) return;
    const int m = addMaterial(kWoodDeck, 1, -1, -1, -1);
    // Keeps the deck dry at the highest mission level: a base of 10 and a largest offset of 0.5
    // put its top at 11.05.
    const double top = scene.waterBase[k] + scene.maxLevelOffset + 0.55;
    addOrientedBox(P, std::atan2(n.y, n.x), 7, 0.9, top - 0.15, top, m);
    for (int e : {-1, 1})
        for (double a : {-6.0, -2.0, 2.0, 6.0})
            addCylinder(P + a * n + (0.8 * e) * Vec2{-n.y, n.x}, 0.1, top - 3, top + 0.1, 5, m, false);
}

void Builder::makeMooredBoat()
{
    if (!hasPort) return;
    const double x = std::max(0.09 * siteLength, 70.0), sigma = courseSlope(x);
    const Vec2 n = unitVector({-sigma, 1});
    // Steps along +n, opposite to the boats above. It is not transient, so pickPresence is not
    // called for it.
    addBoat(riverBankPoint(x, -1e-9) + 9 * n, std::atan2(sigma, 1), 7, 2.4, true, false);
}

}  // namespace zelt::synth::river
