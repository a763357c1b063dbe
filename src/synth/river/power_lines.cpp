// The step of lines, vehicles and cattle, and its two kinds of power line: wooden pole lines along the roads
// and the transmission line of lattice pylons across the site near its west end.
#include "synth/river/builder.h"
#include "synth/river/noise.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Index of the "pole" row in surfaceKinds, so the two must change together.
constexpr int kPole = 32;

Vec3 lift(Vec2 p, double z) { return {p.x, p.y, z}; }

}  // namespace

void Builder::makeLinesVehiclesAndCattle()
{
    makeParkedVehicles();
    makeMovingVehicles();
    makeYardVehicles();
    // Both kinds of line append to scene.wires and scene.truthLines and raise the same poles
    // counter, so swapping the two calls changes the order of the stored wires.
    makePoleLines();
    makeTransmissionLine();
    makeFences();
    makeCattle();
    makeRiverBoatsAndJetty();
    makeMooredBoat();
}

// Approximates a hanging wire by a parabola cut into straight pieces. The drop 4 * sag * t * (1 -
// t) is zero at both ends and equals sag at the middle. A wire 60 long gets 10 pieces, a short one
// at least 4. If points is given, it receives the start and the end of each piece, appended to
// what it already holds.
void Builder::addWire(Vec3 a, Vec3 b, double sag, float radius, std::vector<Vec3>* points)
{
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    const int n = std::max(4, int(std::floor(len / 6)));
    if (points) points->push_back(a);
    Vec3 prev = a;
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n;
        const Vec3 q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) - 4 * sag * t * (1 - t)};
        Wire w;
        w.x0 = float(prev.x), w.y0 = float(prev.y), w.z0 = float(prev.z);
        w.x1 = float(q.x), w.y1 = float(q.y), w.z1 = float(q.z);
        w.radius = radius;
        w.cls = 14;
        scene.wires.push_back(w);
        if (points) points->push_back(q);
        prev = q;
    }
}

void Builder::makePoleLines()
{
    for (std::size_t r = 0; r < roads.size(); ++r) {
        const Road& road = roads[r];
        // Dividing the hash by 2^32 gives a fraction below 1, so a street's choice depends on its
        // index in roads and the seed; reordering roads changes which streets carry poles.
        const bool qualifies = road.kind == RoadKind::paved || road.name == "avenue (east part)" ||
                               (road.kind == RoadKind::street &&
                                hashCorner(std::int32_t(r), 3, seed + 901) / 4294967296.0 < 0.5);
        if (!qualifies) continue;
        const int material = addMaterial(kPole, 15, -1, -1, -1);
        const std::size_t n = road.centre.size();
        if (n <= 15) continue;
        bool hasPrev = false;
        Vec2 prevP, prevM;
        double prevH = 0;
        // The first pole needs point 10 with at least five points after it, which is why roads of
        // 15 points or fewer are skipped. With 50 points, poles are tried at 10 and 44; with 49,
        // at 10 alone.
        for (std::size_t i = 10; i + 5 < n; i += 34) {
            // The direction comes from the two neighbouring centre points, and m is its left
            // normal, so poles stay on one side of the road and the wires follow its bends.
            const Vec2 d = unitVector(road.centre[i + 1] - road.centre[i - 1]), m{-d.y, d.x};
            const Vec2 P = road.centre[i] + (road.halfWidth + (road.urban ? 1.1 : 1.7)) * m;
            const std::uint64_t k = scene.cellIndex(P.x, P.y);
            // These indices are computed before the bounds test below takes effect, so they are
            // clamped to stay inside the footprint grid.
            const int fx = std::clamp(int(std::floor(P.x)), 0, footprintNx - 1);
            const int fy = std::clamp(int(std::floor(P.y)), 0, footprintNy - 1);
            const bool refused = P.x < 3 || P.y < 3 || P.x > siteLength - 3 || P.y > siteWidth - 3 ||
                                 roadClearance[k] < 0.25 ||
                                 footprint[std::size_t(fy) * std::size_t(footprintNx) + std::size_t(fx)] == 2 ||
                                 (scene.waterId[k] != 0 && scene.waterBase[k] > scene.ground[k]);
            if (refused) {
                // A refused place breaks the line: the next pole starts afresh, and no wire is
                // strung across the gap.
                hasPrev = false;
                continue;
            }
            const double g = scene.groundHeight(P.x, P.y);
            addCylinder(P, 0.14, g - 0.3, g + 8.6, 6, material, true);
            addOrientedBox(P, std::atan2(m.y, m.x), 1.1, 0.06, g + 8.1, g + 8.22, material);
            ++poles;
            const double h = g + 8.25;
            if (hasPrev) {
                TruthLine line;
                line.layer = "POWERLINES_TRUTH";
                // Three wires sit 0.95 apart, each end offset along its own pole's normal. The
                // middle one alone feeds the truth line, so each span yields one traced line, not
                // three; the thicker wire 1.4 lower is not traced.
                for (int l = -1; l <= 1; ++l)
                    addWire(lift(prevP + (0.95 * l) * prevM, prevH), lift(P + (0.95 * l) * m, h), 0.35, 0.007f,
                            l == 0 ? &line.points : nullptr);
                addWire(lift(prevP, prevH - 1.4), lift(P, h - 1.4), 0.45, 0.012f, nullptr);
                scene.truthLines.push_back(std::move(line));
            }
            hasPrev = true;
            prevP = P;
            prevM = m;
            prevH = h;
        }
    }
}

void Builder::makeTransmissionLine()
{
    if (!powerLine.present) return;
    const double L = siteLength, W = siteWidth;
    const Vec2 F = powerLine.from, T = powerLine.to;
    const Vec2 v = unitVector(T - F), w{-v.y, v.x};
    const double span = length(T - F);
    const int M = std::max(2, int(std::lround(span / 270)));
    // The route starts and ends 40 beyond the given points, so that the wires run on past the
    // outermost towers.
    std::vector<Vec2> route{F - 40 * v};
    // A tower place must stay dry even at the highest water level, with 0.5 to spare, and keep
    // more than 6 clear of roads. Coordinates are clamped first because a shifted place may leave
    // the site.
    auto good = [&](Vec2 p) {
        const std::uint64_t k = scene.cellIndex(std::clamp(p.x, 0.0, L), std::clamp(p.y, 0.0, W));
        const bool dry = scene.waterId[k] == 0 || scene.waterBase[k] + scene.maxLevelOffset <= scene.ground[k] - 0.5;
        return dry && roadClearance[k] > 6;
    };
    for (int k = 0; k < M; ++k) {
        const Vec2 first = F + ((k + 0.5) * span / M) * v;
        Vec2 p = first;
        // Tries places along the line in growing alternate shifts: +12, -12, +24, -24 and so on to
        // -72. If none passes, the last one tried is kept.
        for (int r = 0; r < 12 && !good(p); ++r) p = first + ((r % 2 == 0 ? 12.0 : -12.0) * ((r + 2) / 2)) * v;
        route.push_back(p);
    }
    route.push_back(T + 40 * v);

    std::vector<Vec3> attach[4];
    for (const Vec2& c : route) {
        const double g = scene.groundHeight(std::clamp(c.x, 0.0, L), std::clamp(c.y, 0.0, W)), top = g + 27;
        // Route points near or beyond the edge get no tower but still get attachment points below,
        // so the wires reach them.
        if (c.x > 4 && c.x < L - 4 && c.y > 4 && c.y < W - 4) {
            auto rod = [&](Vec3 a, Vec3 b, double radius) {
                Rod r;
                r.x0 = float(a.x), r.y0 = float(a.y), r.z0 = float(a.z);
                r.x1 = float(b.x), r.y1 = float(b.y), r.z1 = float(b.z);
                r.radius = float(radius);
                r.cls = 15;
                r.r = 142, r.g = 146, r.b = 152;
                scene.rods.push_back(r);
            };
            for (int i : {-1, 1})
                for (int j : {-1, 1}) {
                    // Each of four legs leans from a foot 2.6 off the axis to a knee 0.7 off it at
                    // height 18, then runs to the tip at 27. The brace flips the sign of the w
                    // part, so it crosses towards the neighbouring leg.
                    const Vec2 foot = c + (2.6 * i) * v + (2.6 * j) * w, knee = c + (0.7 * i) * v + (0.7 * j) * w;
                    rod(lift(foot, g - 0.3), lift(knee, g + 18), 0.11);
                    rod(lift(knee, g + 18), lift(c, top), 0.09);
                    rod(lift(foot, g + 0.5), lift(c + 0.6 * ((2.6 * i) * v - (2.6 * j) * w), g + 9), 0.05);
                }
            rod(lift(c - 5.6 * w, g + 20), lift(c + 5.6 * w, g + 20), 0.09);
            rod(lift(c - 3.2 * w, g + 24), lift(c + 3.2 * w, g + 24), 0.09);
            stampFootprint(c, 0, 3.5, 3.5, 1);
            ++poles;
        }
        // The wires hang 0.8 below the arms at 20 and 24, and the fourth runs over the tips. Every
        // route point adds one entry to each list, which keeps the four in step.
        attach[0].push_back(lift(c - 5.6 * w, g + 19.2));
        attach[1].push_back(lift(c + 5.6 * w, g + 19.2));
        attach[2].push_back(lift(c + 3.2 * w, g + 23.2));
        attach[3].push_back(lift(c, top));
    }
    for (int q = 0; q < 4; ++q) {
        TruthLine line;
        line.layer = "POWERLINES_TRUTH";
        // Sag grows with the span: 270 at 0.028 gives 7.56, so on flat ground a wire fixed at 19.2
        // dips to about 11.6.
        const double s = q < 3 ? 0.028 : 0.018;
        const float radius = q < 3 ? 0.014f : 0.006f;
        for (std::size_t k = 0; k + 1 < attach[q].size(); ++k) {
            const Vec3 a = attach[q][k], b = attach[q][k + 1];
            const double d = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
            addWire(a, b, s * d, radius, &line.points);
        }
        scene.truthLines.push_back(std::move(line));
    }
}

}  // namespace zelt::synth::river
