// The land-use parcels (an irregular lattice of fields, each with its kind, row direction and height) and the
// 2 m land-use map painted over them: riverside woods, wet meadows, sand bars, the channel, islands and town.
#include "synth/river/builder.h"
#include "synth/river/land_use.h"
#include "synth/river/noise.h"
#include "synth/river/parallel.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

// Reads the nearest map node without blending, since codes cannot be averaged: x = 7.2 rounds to
// column 4, at 8 m. Positions off the site take the border node. The parcel output may be null.
int Builder::landCover(double x, double y, int* parcel) const
{
    const long i = std::clamp(std::lround(x * 0.5), 0L, long(landUseNx - 1));
    const long j = std::clamp(std::lround(y * 0.5), 0L, long(landUseNy - 1));
    const std::size_t k = std::size_t(j) * std::size_t(landUseNx) + std::size_t(i);
    if (parcel) *parcel = parcelId[k];
    return landUse[k];
}

// Weight of the town along x. For a bench from 200 to 600 it climbs between 160 and 240 and falls
// between 560 and 660. A bench of 1 m or less means no town.
double Builder::townWeight(double x) const
{
    if (benchEndX <= benchStartX + 1) return 0;
    return smoothStep((x - (benchStartX - 40)) / 80) * (1 - smoothStep((x - (benchEndX - 40)) / 100));
}

// The parcels must be complete before the map rows run, because every row searches them in
// parallel. Both maps are sized beforehand so that the rows only fill in their own entries.
void Builder::makeLandUse()
{
    const double L = siteLength, W = siteWidth;
    parcelCols = int(std::ceil(L / parcelSize)) + 2;
    parcelRows = int(std::ceil(W / parcelSize)) + 2;
    parcels.assign(std::size_t(parcelCols) * std::size_t(parcelRows), Parcel{});
    for (int i = 0; i < parcelRows; ++i) {
        for (int j = 0; j < parcelCols; ++j) {
            // Draws in [0, 1) hashed from the parcel's column and row, so a parcel does not depend
            // on the order in which the lattice is filled.
            auto hu = [&](std::uint32_t k) { return hashCorner(j, i, seed + k) / 4294967296.0; };
            Parcel& p = parcels[std::size_t(i) * std::size_t(parcelCols) + std::size_t(j)];
            p.x = (j - 0.3 + 0.6 * hu(401)) * parcelSize;
            p.y = (i - 0.3 + 0.6 * hu(402)) * parcelSize;
            // The shifted centre of a border parcel can lie off the site, so the terrain is read
            // at the closest point on it.
            const double cx = std::clamp(p.x, 0.0, L), cy = std::clamp(p.y, 0.0, W);
            const double level = riverLevel - riverStation.sample(cx, cy) * riverFall;
            const bool high = smoothGround.sample(cx, cy) - level > 9;
            // Land-use codes matching the weights below. Code 2, RiverWoods, is absent because
            // landUseRow places it by distance from the water.
            const std::uint32_t kinds[9] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
            const double weights[9] = {0.32, high ? 0.38 : 0.13, 0.10, 0.06, 0.10, 0.08, 0.09, 0.06, 0.06};
            double total = 0;
            for (double w : weights) total += w;
            // The weights add up to 1.00 on low ground and 1.25 on high ground, hence the scaling
            // by total. On low ground q = 0.5 loses 0.32 and 0.13, and the remaining 0.05 stops at
            // the third entry, kind 3.
            double q = hu(403) * total;
            int pick = 0;
            while (pick < 8 && q > weights[pick]) q -= weights[pick++];
            p.kind = kinds[pick];
            p.angle = hu(404) * M_PI;
            const double h = hu(405);
            p.height = p.kind == 3 ? 19 + 11 * h : p.kind == 7 ? 2.5 + 0.8 * h : p.kind == 5 ? 1.7 + 0.6 * h : 0.5;
        }
    }
    landUseNx = int(std::ceil(L / 2)) + 1;
    landUseNy = int(std::ceil(W / 2)) + 1;
    landUse.assign(std::size_t(landUseNx) * std::size_t(landUseNy), 0);
    parcelId.assign(landUse.size(), 0);
    parallelRows(landUseNy, [&](std::int64_t a) { landUseRow(int(a)); }, 8);
}

// The nearest parcel gives the base code, then the rules below repaint it. Their order is their
// priority: a later match replaces an earlier one, and the channel comes last.
void Builder::landUseRow(int a)
{
    for (int i = 0; i < landUseNx; ++i) {
        const Vec2 p{std::min(siteLength, 2.0 * i), std::min(siteWidth, 2.0 * a)};
        // Nine parcels are enough. Centres shift by at most 0.3 of a parcel per axis, so the one
        // belonging to this lattice cell is within 1.13 parcel sizes, while one two cells away is
        // at least 1.2 off.
        const int cj = int(p.x / parcelSize + 0.5), ci = int(p.y / parcelSize + 0.5);
        int best = -1;
        double bestD = 0;
        for (int r = ci - 1; r <= ci + 1; ++r) {
            for (int c = cj - 1; c <= cj + 1; ++c) {
                if (r < 0 || r >= parcelRows || c < 0 || c >= parcelCols) continue;
                const int k = r * parcelCols + c;
                const Parcel& q = parcels[std::size_t(k)];
                const double d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
                if (best < 0 || d < bestD) {
                    best = k;
                    bestD = d;
                }
            }
        }
        if (best < 0) best = 0;
        int code = int(parcels[std::size_t(best)].kind);

        const double bank = bankDistance.sample(p.x, p.y), off = centreOffset.sample(p.x, p.y);
        const double side = off >= 0 ? 1 : -1, st = riverStation.sample(p.x, p.y);
        const double above = scene.groundHeight(p.x, p.y) - (riverLevel - st * riverFall);
        // The town lies only on the side where the centre offset is positive or zero.
        const double tw = side > 0 ? townWeight(p.x) : 0;
        if (!crossStations.empty() && tw > 0.5 && bank > 46) {
            const double along = dot(p - avenueStart, avenueDir);
            if (along > -10 && along < avenueLength + 45) {
                const double across = dot(p - avenueStart, avenueNormal);
                if (across > (rowMin - 1) * 62.0 - 5 && across < (rowMax + 1) * 62.0 + 5) code = Town;
            }
        }
        // The fixed second coordinate makes this a one-dimensional noise along the river, and the
        // side term gives each bank its own pattern.
        const double na = valueNoise(st / 130 + 37 * side, 0.37, seed + 411);
        const double nb = valueNoise(st / 70 + 11 * side, 0.37, seed + 412);
        // The wood belt is up to 54 m wide and vanishes where the noise falls below -0.8.
        double wood = std::max(30 * na + 24, 0.0);
        if (nb < -0.5) wood = 0;
        else if (tw > 0.5) wood *= 0.45;
        if (bank > 0 && bank < 70 && above < 0.5 && code != Town) code = WetMeadow;
        if (bank > -3 && bank < wood) code = RiverWoods;
        // An empty grid samples as 0, which would pass the distance test everywhere and cover the
        // whole site with woods, so emptiness is checked first.
        if (!tributaryDistance.values.empty() && tributaryDistance.sample(p.x, p.y) < 13) code = RiverWoods;
        if (hasOxbow) {
            // Distance from the circle of the oxbow, inside or outside; low ground 9 to 24 m from
            // it turns into wet meadow.
            const double r = std::abs(length(p - oxbowCentre) - oxbowRadius);
            if (r > 9 && r < 24 && above < 1.6) code = WetMeadow;
        }
        if (bank > -3 && bank < 9 && bendSide.sample(p.x, p.y) < -0.35 && above < 0.7) code = SandBar;
        if (bank <= -3) {
            code = Channel;
            for (std::size_t k = 0; k < riverBars.size(); ++k) {
                const RiverBar& bar = riverBars[k];
                const double u = (st - bar.x) / bar.halfLength, v = (off - bar.offset) / bar.halfWidth;
                // Each bar is an ellipse in river coordinates. The 0.12 trims its rim: on the long
                // axis it ends at about 0.94 of the half length. Bars with an odd index are sand,
                // the others woods or meadow by height.
                if (1 - u * u - v * v > 0.12 && above > 0.02)
                    code = k % 2 == 1 ? SandBar : (above > 0.45 ? RiverWoods : WetMeadow);
            }
        }
        const std::size_t n = std::size_t(a) * std::size_t(landUseNx) + std::size_t(i);
        landUse[n] = std::uint8_t(code);
        parcelId[n] = std::uint16_t(best);
    }
}

}  // namespace zelt::synth::river
