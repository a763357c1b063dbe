// The valley's trees and bushes: five jittered-lattice rules by land use, the plantation and orchard rows, the
// rows along the roads, the avenue's median palms and the roundabout's tree.
#include "synth/river/builder.h"
#include "synth/river/land_use.h"
#include "synth/river/noise.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Plants the valley by drawing candidate positions, rejecting those that do not fit, and passing
// the rest to addPlant with one of these species codes. scatterJittered and plantAlongRoad supply
// candidates for open land and roadsides, while makeVegetation sweeps the parcels itself.
// landCover, canPlace and nearPowerLine do the rejecting, so parcels, roads, river grids and the
// power line must be in place first. Generators are seeded per lattice cell, per parcel, or once
// for the roads, so extra draws in one group do not disturb the others.
enum Species : int { broadleaf = 0, eucalyptus, palm, shadeTree, streetTree, citrus, bush, bamboo, deadTree };

}  // namespace

// Measures to the segment, not the endless line, by clamping t: with a line from (0, 0) to (100,
// 0), a plant at (110, 5) is 11.2 m from the end and counts as near. Plants below 4.5 m never
// count, which is why bushes can skip the test.
bool Builder::nearPowerLine(double x, double y, double height) const
{
    if (!powerLine.present || height < 4.5) return false;
    const Vec2 a = powerLine.from, ab = powerLine.to - powerLine.from, p{x, y};
    const double len2 = dot(ab, ab);
    const double t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return length(p - (a + t * ab)) < 14;
}

void Builder::scatterJittered(double spacing, std::uint32_t salt,
                              const std::function<void(double, double, Rng&)>& rule)
{
    const int rows = int(siteWidth / spacing), cols = int(siteLength / spacing);
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j <= cols; ++j) {
            // Seeding by cell and salt makes a cell's plants independent of the visiting order and
            // of what other cells draw. Each rule needs a salt of its own, or lattices would
            // repeat the same draws.
            Rng rng(hashCorner(j, i, seed + salt));
            // The jitter stays between 0.1 and 0.9 of a cell, so plants of neighbouring cells keep
            // at least a fifth of the spacing apart: 7.6 m at a spacing of 38 m.
            const double x = (j + 0.1 + 0.8 * rng.uniform()) * spacing;
            if (x >= siteLength - 1) continue;
            const double y = (i + 0.1 + 0.8 * rng.uniform()) * spacing;
            if (y >= siteWidth - 1) continue;
            rule(x, y, rng);
        }
    }
}

void Builder::plantAlongRoad(const Road& road, int step, double offset, int species, double minHeight,
                             double maxHeight, double chance, bool bothSides, Rng& rng)
{
    const std::size_t n = road.centre.size();
    if (n <= 12) return;
    // step counts centre-line points, not metres. Six points at either end stay free, so k - 1 and
    // k + 1 exist.
    for (std::size_t k = 6; k + 6 < n; k += std::size_t(step)) {
        const Vec2 t = unitVector(road.centre[k + 1] - road.centre[k - 1]), nn{-t.y, t.x};
        for (int side = bothSides ? -1 : 1; side <= 1; side += 2) {
            if (!rng.chance(chance)) continue;
            // Drawn before the placement tests, so a rejected plant does not shift the draws of
            // those after it.
            const double a = rng.uniform(), b = rng.uniform(), c = rng.uniform();
            const Vec2 P = road.centre[k] + (side * (offset + 0.4 * b - 0.2)) * nn + (2 * a - 1) * t;
            if (!canPlace(P.x, P.y, 0.5)) continue;
            const double H = minHeight + c * (maxHeight - minHeight);
            if (nearPowerLine(P.x, P.y, H)) continue;
            addPlant(P.x, P.y, species, H, {0, 0});
        }
    }
}

void Builder::makeVegetation()
{
    // The dense rules use the capped vc and the sparse ones v: at 2 the pasture tree chance
    // becomes 0.9 while woodland stays at 0.84. At 0 nothing is planted, not even the avenue
    // palms.
    const double v = std::max(params.vegetation, 0.0), vc = std::min(v, 1.0);
    if (v <= 0) return;
    const double L = siteLength, W = siteWidth;

    scatterJittered(4.3, 701, [&](double x, double y, Rng& r) {
        const int code = landCover(x, y);
        if (code != Woodland && code != RiverWoods) return;
        if (!r.chance(0.84 * vc) || !canPlace(x, y, 1.6)) return;
        const double bank = bankDistance.sample(x, y), g = fractalNoise(x / 60, y / 60, 2, seed + 702);
        const double o = r.uniform(), l = std::pow(r.uniform(), 1.2);
        int species = broadleaf;
        double h = 0;
        if (o < 0.05) {
            species = palm;
            h = r.range(7, 14);
        } else if (o < 0.065) {
            species = deadTree;
            h = r.range(6, 14);
        } else if (o < 0.085 && code == RiverWoods) {
            species = bamboo;
            h = r.range(8, 12);
        } else {
            // Woodland has no bamboo, so its draws from 0.065 to 0.085 land here and give trees of
            // 23 to 30 m as well. The other heights vary with noise over 60 m patches: g = 0 and l
            // = 0.5 give 15 m.
            h = o < 0.115 ? r.range(23, 30) : (0.75 + 0.25 * (g + 1)) * (9 + 12 * l);
        }
        if (nearPowerLine(x, y, h)) {
            // At 3.5 m at most, the bush stays under the power line's 4.5 m limit and needs no
            // second test.
            if (r.chance(0.5)) addPlant(x, y, bush, r.range(1, 3.5), {0, 0});
            return;
        }
        Vec2 lean{0, 0};
        if (code == RiverWoods && bank > -3 && bank < 7) {
            const double st = riverStation.sample(x, y);
            const Vec2 d = unitVector(Vec2{st, courseY(st)} - Vec2{x, y});
            // Trees at the water's edge lean towards the centre line, by 1.5 to 4.2 m for a height
            // of 15 m.
            lean = (r.range(0.1, 0.28) * h) * d;
        }
        addPlant(x, y, species, h, lean);
    });
    scatterJittered(3.1, 703, [&](double x, double y, Rng& r) {
        const int code = landCover(x, y);
        if (code != Woodland && code != RiverWoods) return;
        if (!r.chance(0.36 * vc) || !canPlace(x, y, 1.2)) return;
        addPlant(x, y, bush, r.range(0.7, 3.4), {0, 0});
    });

    for (int i = 0; i < parcelRows; ++i) {
        for (int j = 0; j < parcelCols; ++j) {
            const int index = i * parcelCols + j;
            const Parcel& parcel = parcels[std::size_t(index)];
            if (parcel.kind != Plantation && parcel.kind != Orchard) continue;
            const bool plantation = parcel.kind == Plantation;
            const double along = plantation ? 2.1 : 4.6, apart = plantation ? 3 : 6;
            const double chance = (plantation ? 0.96 : 0.92) * vc;
            Rng r(hashCorner(j, i, seed + 705));
            const double t = 1.5 * parcelSize, c = std::cos(parcel.angle), s = std::sin(parcel.angle);
            for (double A = -t; A <= t; A += apart) {
                for (double C = -t; C <= t; C += along) {
                    const double R = C + r.range(-0.2, 0.2), H = A + r.range(-0.2, 0.2);
                    const Vec2 P{parcel.x + H * c - R * s, parcel.y + H * s + R * c};
                    const double q = r.uniform();
                    const double d = plantation ? parcel.height + 1.3 * r.gauss() : r.range(2.9, 4.2);
                    if (P.x < 2 || P.x > L - 2 || P.y < 2 || P.y > W - 2 || !(q < chance)) continue;
                    int pid = -1;
                    // The turned rows are swept well past the parcel's centre, so the index must
                    // match as well as the kind. Otherwise rows would run on into a neighbouring
                    // parcel of the same kind and mix with its own.
                    if (landCover(P.x, P.y, &pid) != int(parcel.kind) || pid != index) continue;
                    if (!canPlace(P.x, P.y, 3) || nearPowerLine(P.x, P.y, d)) continue;
                    // A low draw is lifted to 2.2 m: a parcel height of 4 with a gauss of -2 gives
                    // 1.4.
                    addPlant(P.x, P.y, plantation ? eucalyptus : citrus, std::max(d, 2.2), {0, 0});
                }
            }
        }
    }

    scatterJittered(38, 707, [&](double x, double y, Rng& r) {
        if (landCover(x, y) != Pasture) return;
        if (!r.chance(0.45 * v) || !canPlace(x, y, 4)) return;
        const double e = r.uniform();
        const int species = e < 0.6 ? shadeTree : (e < 0.8 ? palm : broadleaf);
        const double h = e < 0.6 ? r.range(8, 14) : r.range(7, 16);
        if (nearPowerLine(x, y, h)) return;
        addPlant(x, y, species, h, {0, 0});
    });
    scatterJittered(11, 709, [&](double x, double y, Rng& r) {
        const int code = landCover(x, y);
        const double chance = code == Pasture ? 0.1 : code == Town ? 0.06 : code == WetMeadow ? 0.22
                              : code == SandBar ? 0.05 : 0.0;
        if (chance == 0) return;
        if (!r.chance(chance * v) || !canPlace(x, y, 2)) return;
        addPlant(x, y, bush, r.range(0.7, 2.6), {0, 0});
    });
    scatterJittered(2.7, 711, [&](double x, double y, Rng& r) {
        if (landCover(x, y) != Scrub) return;
        if (!r.chance(0.7 * vc) || !canPlace(x, y, 2)) return;
        if (r.chance(0.07)) {
            const double h = r.range(4, 7.5);
            if (!nearPowerLine(x, y, h)) addPlant(x, y, streetTree, h, {0, 0});
        } else {
            addPlant(x, y, bush, r.range(0.8, 3.4), {0, 0});
        }
    });

    Rng roadRng(std::uint64_t(seed) * 229 + 11);
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const Road& road = roads[i];
        if (road.name == "riverside street") {
            plantAlongRoad(road, 9, road.halfWidth + 1.2, broadleaf, 9, 15, 0.85 * vc, true, roadRng);
            continue;
        }
        switch (road.kind) {
        case RoadKind::street:
            // The scaled hash decides per street without touching roadRng: about 45 in 100 streets
            // get trees, and about half of those on both sides.
            if (hashCorner(std::int32_t(i), 7, seed + 713) / 4294967296.0 < 0.45) {
                const bool both = !(hashCorner(std::int32_t(i), 8, seed + 713) / 4294967296.0 < 0.5);
                plantAlongRoad(road, 13, road.halfWidth + 1.2, streetTree, 4.5, 8, 0.6 * vc, both, roadRng);
            }
            break;
        case RoadKind::paved: {
            // Species and offset are drawn once per road, so its rows stay uniform: an offset draw
            // of 0.5 and a half-width of 3.5 put them 13 m from the centre line.
            const int species = roadRng.uniform() < 0.5 ? broadleaf : bamboo;
            const double offset = 7 + 5 * roadRng.uniform() + road.halfWidth;
            plantAlongRoad(road, 17, offset, species, 7, 13, 0.3 * vc, true, roadRng);
            break;
        }
        case RoadKind::dirt:
            plantAlongRoad(road, 21, road.halfWidth + 3.5, bush, 1, 3.2, 0.3 * vc, true, roadRng);
            break;
        default: break;
        }
    }
    if (!crossStations.empty()) {
        for (double s = 32; s < dualLength - 30; s += 11) {
            const Vec2 P = avenueStart + s * avenueDir;
            const float c = roadClearance[scene.cellIndex(P.x, P.y)];
            // Clearance is negative on the road surface, so this band keeps the palms off the
            // lanes and leaves out places where the gap is 3 m or wider.
            if (c > 0.4f && c < 3.0f) addPlant(P.x, P.y, palm, 7 + 4 * roadRng.uniform(), {0, 0});
        }
    }
    addPlant(roundaboutCentre.x, roundaboutCentre.y, streetTree, 6.5, {0, 0});
}

}  // namespace zelt::synth::river
