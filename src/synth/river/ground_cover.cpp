// What the laser sees at ground level: the surface kind and low cover (grass, crops, reeds, litter) of every
// node from its water and land use, the earth mounds on pasture and the centimetre roughness by surface kind.
#include "synth/river/builder.h"
#include "synth/river/land_use.h"
#include "synth/river/noise.h"
#include "synth/river/parallel.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Stored as one byte per node in surfaceKind. kNoKind marks a node that still needs a kind:
// groundCoverRow classifies those from water and land use, and leaves any other kind it finds,
// such as kAsphalt, unchanged.
enum : std::uint8_t {
    kGrass = 0, kPasture = 1, kSoil = 2, kSand = 3, kGravel = 4, kRock = 5, kMud = 6, kAsphalt = 7, kAsphaltOld = 8,
    kSidewalk = 9, kKerb = 10, kDirtRoad = 11, kPlowed = 12, kPaintWhite = 13, kPaintYellow = 14, kPaving = 15,
    kCourt = 16, kLitter = 17, kRiverBed = 18, kFloatingPlants = 19, kConcrete = 20, kPitchLine = 42, kNoKind = 255
};

// Floor rather than truncation keeps the result in [0, 1) for negative input too: -0.25 gives
// 0.75. Crop rows therefore repeat evenly across a parcel's centre, where the distance changes
// sign.
double frac(double v) { return v - std::floor(v); }

// Amplitude in metres. roughenRow adds one noise layer at this amplitude and one at half of it, so
// asphalt moves by at most 6 mm. Pasture, mud, plowed land and the river bed take the default.
double roughness(int kind)
{
    switch (kind) {
    case kAsphalt: case kPaintWhite: case kPaintYellow: case kPitchLine: case kCourt: case kConcrete: return 0.004;
    case kSidewalk: case kKerb: case kPaving: return 0.006;
    case kAsphaltOld: return 0.008;
    case kSand: return 0.015;
    case kGrass: case kGravel: case kDirtRoad: return 0.02;
    case kSoil: return 0.025;
    case kLitter: return 0.05;
    case kRock: return 0.14;
    default: return 0.03;
    }
}

}  // namespace

void Builder::finishGround()
{
    // The order of the three passes matters. Cover comes first because it reads slopes from
    // neighbouring rows, which works in parallel only while no row changes the ground. Mounds then
    // replace the cover where they rise, and roughness comes last because it goes by the final
    // surface kind.
    parallelRows(ny, [&](std::int64_t a) { groundCoverRow(int(a)); }, 8);

    const double L = siteLength, W = siteWidth;
    const int cols = 1 + int(L / 17), rows = 1 + int(W / 17);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Each 17 m cell has its own generator, so a skipped or rejected mound does not shift
            // the draws of the others. This loop stays serial because a mound can span several
            // rows.
            Rng local(hashCorner(c, r, seed + 821));
            const double u1 = local.uniform(), u2 = local.uniform(), u3 = local.uniform();
            if (!(u3 < 0.3)) continue;
            const double x = (c + u2) * 17, y = (r + u1) * 17;
            if (x > L - 2 || y > W - 2) continue;
            if (landCover(x, y) != Pasture || !canPlace(x, y, 3)) continue;
            const double H = 0.4 + 0.7 * local.uniform();
            const double R = 0.45 + 0.35 * local.uniform();
            const double E = scene.groundHeight(x, y);
            // The box of nodes around the mound, clipped to the grid; the + 1 makes up for the
            // truncation. The radius test below does the exact cut.
            const int i0 = std::max(0, int((x - R) / cell)), i1 = std::min(nx - 1, int((x + R) / cell) + 1);
            const int j0 = std::max(0, int((y - R) / cell)), j1 = std::min(ny - 1, int((y + R) / cell) + 1);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const double d = std::hypot(i * cell - x, j * cell - y);
                    if (d >= R) continue;
                    // The profile is H at the centre and 0 at the rim: at d / R = 0.25 the power
                    // is 0.125, so the node rises to 0.875 H above E.
                    const double z = E + (1 - std::pow(d / R, 1.5)) * H;
                    const std::size_t n = scene.node(i, j);
                    // A mound only ever raises the ground, so on a slope the uphill nodes already
                    // above its profile keep their height, kind and cover.
                    if (z <= scene.ground[n]) continue;
                    scene.ground[n] = float(z);
                    scene.surfaceKind[n] = kSoil;
                    scene.lowCoverHeight[n] = 0;
                    scene.lowCoverDensity[n] = 0;
                }
            }
        }
    }

    parallelRows(ny, [&](std::int64_t a) { roughenRow(int(a)); }, 8);
}

void Builder::groundCoverRow(int a)
{
    Scene& s = scene;
    for (int i = 0; i < nx; ++i) {
        const double x = i * cell, y = a * cell;
        // In both helpers k selects an independent pattern and sc is its feature size in metres.
        // Reusing a k with the same scale would make two effects coincide.
        auto n = [&](std::uint32_t k, double sc) { return valueNoise(x / sc, y / sc, seed + k); };
        auto F = [&](std::uint32_t k, double sc, int o) { return fractalNoise(x / sc, y / sc, o, seed + k); };
        const std::size_t node = s.node(i, a);
        int m = s.surfaceKind[node];
        double f = 0, e = 0;
        // A node with a water id but ground at or above the water surface counts as land and goes
        // through the land-use branch.
        const bool wet = s.waterId[node] != 0 && s.waterBase[node] > s.ground[node];
        if (m == kNoKind && wet) {
            const double depth = s.waterBase[node] - s.ground[node];
            const double w = F(803, 14, 3);
            const int id = s.waterId[node];
            // bankDistance is negative inside the channel, so for id 1 the plants stay within 10 m
            // of the bank. Ids 2 and 5 need only their noise threshold, and 2 is covered far more
            // densely.
            const bool floating = (id == 2 && w > -0.15) || (id == 5 && w > 0.35) ||
                                  (id == 1 && bankDistance.sample(x, y) > -10 && w > 0.28);
            if (floating && depth > 0.15) {
                m = kFloatingPlants;
                e = 242;
                f = 0.16;
            } else {
                m = kRiverBed;
                // Shallow water under 0.25 m can carry cover 1.1 m tall that stands out of the
                // surface; sand bars and id 4 are left bare.
                if (depth < 0.25 && landCover(x, y) != SandBar && id != 4 && n(804, 3.1) > 0.1) {
                    e = 140;
                    f = 1.1;
                }
            }
        } else if (m == kNoKind) {
            int pi = 0;
            const int code = landCover(x, y, &pi);
            const Parcel& P = parcels[std::size_t(pi)];
            const double A = n(805, 3);
            // Signed distance from the parcel's centre at right angles to its rows. With angle 0
            // it is y - P.y, so the rows run along x.
            const double across = (y - P.y) * std::cos(P.angle) - (x - P.x) * std::sin(P.angle);
            switch (code) {
            case Pasture:
                m = F(808, 23, 3) > 0.42 ? kSoil : kPasture;
                if (m == kPasture) {
                    e = 190;
                    f = 0.1 + 0.2 * (0.5 * F(806, 7, 2) + 0.5) + (n(807, 1.4) > 0.55 ? 0.3 : 0);
                }
                break;
            // Negative noise is cut to 0, which leaves patches of litter without low cover.
            case Woodland: case RiverWoods: m = kLitter; e = 90; f = std::max(0.5 * n(809, 2.2), 0.0); break;
            case Plantation: m = kLitter; e = 60; f = 0.15; break;
            case Orchard: m = kGrass; e = 200; f = 0.22; break;
            case RowCrop:
                m = kSoil;
                // Rows repeat every 0.9 m and the planted strip is 0.48 of that, about 0.43 m. At
                // across = 1.35 the fraction is 0.5, inside a row; at 0.9 it is 0, bare soil.
                if (std::abs(frac(across / 0.9) - 0.5) < 0.24) {
                    e = 185;
                    f = (0.85 + 0.15 * A) * P.height;
                }
                break;
            case FieldCrop: m = kSoil; e = 225; f = 0.5 + 0.1 * A; break;
            // In every 1.5 m a strip of 0.15 m has half the density, which leaves visible lanes
            // between the rows.
            case TallCrop: m = kSoil; f = (0.9 + 0.1 * A) * P.height; e = frac(across / 1.5) < 0.1 ? 120 : 240; break;
            case Plowed: m = kPlowed; break;
            case Scrub: m = kPasture; e = 215; f = 0.4 + 0.5 * (0.5 * F(810, 5, 2) + 0.5); break;
            case Town:
                if (F(811, 9, 2) > 0.05) {
                    m = kGrass;
                    e = 150;
                } else {
                    m = kSoil;
                    e = 40;
                }
                f = valueNoise(x / 2, y / 2, seed + 812) > 0.5 ? 0.35 : 0.06;
                break;
            case WetMeadow: m = kMud; e = 185; f = 1.1 + 0.6 * A; break;
            case SandBar: case Channel:
                m = kSand;
                if (n(813, 2.6) > 0.7) {
                    e = 80;
                    f = 0.3;
                }
                break;
            default: m = kPasture; break;
            }
            // Cultivated land within 6 m of a road becomes a grass verge. The range test relies on
            // the order of the LandUse codes: Plantation to Plowed must stay contiguous.
            if (!roadClearance.empty() && roadClearance[node] < 6 && code >= Plantation && code <= Plowed) {
                m = kPasture;
                e = 180;
                f = 0.2 + 0.15 * A;
            }
            // The central differences need a neighbour on both sides, so border nodes skip the
            // slope test and the rock test nested with it.
            if (i > 0 && i < nx - 1 && a > 0 && a < ny - 1) {
                const double gx = (s.ground[s.node(i + 1, a)] - s.ground[s.node(i - 1, a)]) / (2 * cell);
                const double gy = (s.ground[s.node(i, a + 1)] - s.ground[s.node(i, a - 1)]) / (2 * cell);
                // A gradient of 0.9 is about 42 degrees. Steeper ground is bare soil, except in
                // woods, which keep their litter.
                if (std::hypot(gx, gy) > 0.9 && code != Woodland && code != RiverWoods) {
                    m = kSoil;
                    e = f = 0;
                }
                // Height above the river surface at this station, as the river falls along its
                // course. Rock is tested after the slope and so wins over soil.
                const double above = s.ground[node] - (riverLevel - riverStation.sample(x, y) * riverFall);
                if (above > 12 && F(814, 11, 3) > 0.5 && code != Town) {
                    m = kRock;
                    e = f = 0;
                }
            }
            s.surfaceKind[node] = std::uint8_t(m);
        } else if (m == kDirtRoad) {
            const int r = roadIndex.empty() ? -1 : roadIndex[node];
            // Clearance is negative on the road. With a half width of 2 m the test asks for less
            // than -1.7, which leaves a strip of growth along the middle, broken up by noise.
            if (r >= 0 && roadClearance[node] < -(roads[std::size_t(r)].halfWidth - 0.3) && n(801, 2.3) > -0.1) {
                e = 120;
                f = 0.12;
            }
        } else if (m == kGrass) {
            e = 150;
            f = 0.05;
        } else if (m == kGravel && n(802, 1.9) > 0.6) {
            e = 90;
            f = 0.25;
        }
        // The land branch has already stored its kind, so only the two water kinds remain to be
        // written.
        if (m == kRiverBed || m == kFloatingPlants) s.surfaceKind[node] = std::uint8_t(m);
        // A cover too low to store (under 0.01 m) has no density either: no return from a layer of height 0.
        const std::uint8_t height = std::uint8_t(std::clamp(std::lround(f / 0.02), 0L, 255L));
        // Height is stored in steps of 2 cm: 0.16 m becomes 8 and 1.1 m becomes 55. The byte tops
        // out at 255, or 5.1 m.
        s.lowCoverHeight[node] = height;
        s.lowCoverDensity[node] = height > 0 ? std::uint8_t(e) : 0;
    }
}

void Builder::roughenRow(int a)
{
    Scene& s = scene;
    for (int i = 0; i < nx; ++i) {
        const double x = i * cell, y = a * cell;
        auto n = [&](std::uint32_t k, double sc) { return valueNoise(x / sc, y / sc, seed + k); };
        const std::size_t node = s.node(i, a);
        const int kind = s.surfaceKind[node];
        const double amp = roughness(kind);
        double g = amp * n(831, 0.9) + 0.5 * amp * n(832, 0.31);
        // Old asphalt gets potholes: where this noise peaks the surface drops by a further 4 cm.
        if (kind == kAsphaltOld && n(833, 0.8) > 0.86) g -= 0.04;
        if (kind == kPlowed) {
            int pi = 0;
            landCover(x, y, &pi);
            const Parcel& P = parcels[std::size_t(pi)];
            // Furrows follow the parcel's row direction with a period of 0.8 m and an amplitude of
            // 7 cm: 0.2 m from the centre line is a crest, 0.6 m a trough.
            g += 0.07 * std::sin(2 * M_PI * ((y - P.y) * std::cos(P.angle) - (x - P.x) * std::sin(P.angle)) / 0.8);
        }
        // The absolute value means this term only lifts rock, by up to 0.25 m.
        if (kind == kRock) g += 0.25 * std::abs(n(834, 1.1));
        s.ground[node] = float(s.ground[node] + g);
    }
}

}  // namespace zelt::synth::river
