// The town in the grid of its streets: the church with its tower, the school with its court, commercial lots
// along the avenue and houses with their gardens everywhere else; then the port's sand yard and the pitch.
#include "synth/river/builder.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

constexpr int kGrass = 0, kSand = 3, kPaving = 15, kCourt = 16, kConcrete = 20, kRoofTile = 21,
              kRoofMetal = 22, kRoofFibro = 23, kRoofSlab = 24, kWall = 25, kTank = 26, kSolar = 27, kFence = 35,
              kPitchLine = 42;

// A town street's half width. The church's and the school's block rectangle reaches the frontage lines, 2.7 m
// from a street's edge and nearer still where the junctions round the corners, so its site is tested this far
// inside them, where only what stands in the block itself can fail it.
constexpr double kStreetHalfWidth = 3.0;

// Half the side of a garden water tank's stand.
constexpr double kTankStandHalf = 0.75;

// buildTownLot picks a row with rangeInt(0, 8), so a row added or removed here needs those bounds
// changed with it.
const int townWallColours[9][3] = {{236, 232, 222}, {228, 214, 180}, {222, 200, 150}, {190, 208, 222}, {226, 178, 150},
                                   {170, 166, 158}, {176, 112, 84},  {204, 220, 196}, {240, 240, 236}};

}  // namespace

// Distance from the avenue's axis to the frontage at station s. Below dualLength it is 6.6 where
// either smoothStep factor is 0 and 4.7 + 6.6 = 11.3 where both are 1, so the frontage swells out
// and back over 24 m at either end of that stretch. From dualLength on it stays at 7.2.
double Builder::avenueSetback(double s) const
{
    if (s < dualLength) return 4.7 * smoothStep(s / 24) * smoothStep((dualLength - s) / 24) + 6.6;
    return 7.2;
}

// Works in avenue coordinates, s along the avenue and t across it, which frame turns into site
// positions. A block is either taken whole by the church or the school, or cut into two rows of
// lots that go to buildTownLot. The lots draw from one rng in this order, so a changed order or an
// extra draw alters what follows.
void Builder::makeTownCentre()
{
    const int n = int(crossStations.size());
    if (n > 0 && params.townDensity > 0) {
        const double phi = std::atan2(avenueDir.y, avenueDir.x), psi = std::atan2(avenueNormal.y, avenueNormal.x);
        auto frame = [&](double s, double t) { return avenueStart + s * avenueDir + t * avenueNormal; };
        auto onUrbanRoad = [&](Vec2 p) {
            if (p.x < 2 || p.y < 2 || p.x > siteLength - 2 || p.y > siteWidth - 2) return false;
            const std::uint64_t k = scene.cellIndex(p.x, p.y);
            return roadClearance[k] < 2.3 && roadIndex[k] >= 0 && roads[std::size_t(roadIndex[k])].urban;
        };
        for (int r = rowMin - 1; r <= rowMax; ++r) {
            // The cross streets bound the blocks, so n stations give n + 1 of them per row: k = -1
            // starts at s = 26, and k = n - 1 runs from the last station to 40 m past
            // avenueLength.
            for (int k = -1; k < n; ++k) {
                const double sA = k < 0 ? 26 : crossStations[std::size_t(k)];
                const double sB = k + 1 < n ? crossStations[std::size_t(k + 1)] : avenueLength + 40;
                const double sM = 0.5 * (sA + sB);
                // The avenue's setback varies along a block, so the largest of three samples
                // serves the whole rectangle. The avenue lies at t = 0, the low side of row 0 and
                // the high side of row -1. Row 1 has no avenue side: t runs from 62 + 5.7 = 67.7
                // to 124 - 5.7 = 118.3, so Q below is 25.3.
                const double LA = std::max({avenueSetback(sM), avenueSetback(sB), avenueSetback(sA)});
                const double tLow = 62.0 * r + (r == 0 ? LA : 5.7);
                const double tHigh = 62.0 * (r + 1) - (r + 1 == 0 ? LA : 5.7);
                const double sLow = sA + 5.7, sHigh = sB - 5.7;
                // The church and the school need a street on all four sides. The probes sit 2.4 m
                // outside the middle of the frontages, which is 5.7 - 2.4 = 3.3 m from the axis of
                // a plain street. Ordinary lots ignore the result, as buildTownLot tests its own
                // frontage.
                bool enclosed = true;
                for (const Vec2 p : {frame(sM, tLow - 2.4), frame(sM, tHigh + 2.4), frame(sLow - 2.4, 62.0 * r + 31),
                                     frame(sHigh + 2.4, 62.0 * r + 31)})
                    if (!onUrbanRoad(p)) {
                        enclosed = false;
                        break;
                    }
                const Vec2 B = frame(sM, 0.5 * (tLow + tHigh));
                const double P = (sB - sA) / 2 - 5.7, Q = (tHigh - tLow) / 2;
                auto blockSiteIsClear = [&](double maxRise) {
                    return siteIsClear(B, phi, P - kStreetHalfWidth, Q - kStreetHalfWidth, 0, maxRise);
                };
                // Blocks -1, 0 and 1 are commercial on both sides of the avenue. The church's
                // block is among them, so it is cut into commercial lots if its site fails, while
                // the school's block falls back to houses.
                int commercial = (k <= 1 && (r == 0 || r == -1)) ? 1 : 0;
                bool special = false;
                if (k == 1 && r == 0) {
                    commercial = 1;
                    if (n >= 3 && enclosed && blockSiteIsClear(4)) {
                        special = true;
                        const double m0 = meanGroundUnder(B, phi, P, Q);
                        levelGround(B, phi, P, Q, NAN, 0, kGrass);
                        levelGround(frame(sM, tLow + 9), phi, P - 3, 7.5, m0, 4, kPaving);
                        levelGround(B, psi, Q - 1, 1.6, NAN, 0, kPaving);
                        const int walls = addMaterial(kWall, 6, 240, 236, 226);
                        Building church;
                        church.kind = "church";
                        const Vec2 C = frame(sM, tHigh - 16);
                        // The floor lies 0.3 m above the highest ground under the nave, and the
                        // paving is set 0.1 m below the floor. The tower shares this base and is
                        // centred on the nave's end towards the avenue: C is at tHigh - 16 and the
                        // nave's half length is 12, which puts the tower at tHigh - 28.
                        const double base = maxGroundUnder(C, psi, 12, 5.5) + 0.3;
                        church.ground = base - 0.1;
                        levelGround(C, psi, 15, 7.5, base - 0.1, 3, kPaving);
                        church.wings.push_back(
                            addWing(C, psi, 12, 5.5, base, 7.6, RoofKind::gable, 38, 0.3, kRoofTile, walls));
                        church.wings.push_back(addWing(C - 12 * avenueNormal, psi, 2.3, 2.3, base, 15.5, RoofKind::hip,
                                                       52, 0.2, kRoofTile, walls));
                        addBuilding(church);
                        stampFootprint(frame(sM, tLow + 9), phi, P - 3, 7.5, 1);
                        // A separate generator, its state worked out from the seed, keeps the tree
                        // draws from moving rng, so the lots drawn later do not depend on how many
                        // trees fit.
                        Rng trees(0);
                        trees.state = std::uint64_t(seed) * 0x81AF155173F23D65ull - 0x256D3115B4D43A65ull;
                        for (double a = 2.5 - P; a <= P - 2.5; a += 8.5)
                            for (int side : {-1, 1}) {
                                const Vec2 X = B + a * avenueDir + (side * (Q - 2.5)) * avenueNormal;
                                if (!canPlace(X.x, X.y, 2.5)) continue;
                                const double u1 = trees.uniform(), u2 = trees.uniform();
                                addPlant(X.x, X.y, u2 < 0.3 ? 2 : 4, 6 + 4 * u1, {0, 0});
                            }
                    }
                } else if (k == 2 && r == 1) {
                    commercial = 0;
                    if (n >= 4 && enclosed && blockSiteIsClear(5)) {
                        special = true;
                        // This one level is the reference for the floors, the court and the
                        // fences. The two wings meet in an L: with Q = 25.3 the first covers -23.3
                        // to -14.3 across the block and the second carries on from -14.3 to 18.3,
                        // both with an outer edge at -(P - 6) along it.
                        const double level = meanGroundUnder(B, phi, P, Q) + 0.1;
                        levelGround(B, phi, P, Q, level, 4, kConcrete);
                        const int walls = addMaterial(kWall, 6, 222, 226, 208);
                        Building school;
                        school.kind = "school";
                        school.ground = level;
                        school.wings.push_back(addWing(B - (Q - 6.5) * avenueNormal, phi, P - 6, 4.5, level + 0.1, 3.4,
                                                       RoofKind::hip, 16, 0.5, kRoofFibro, walls));
                        school.wings.push_back(addWing(B - (P - 10.5) * avenueDir + 2 * avenueNormal, psi, Q - 9, 4.5,
                                                       level + 0.1, 3.4, RoofKind::hip, 16, 0.5, kRoofFibro, walls));
                        addBuilding(school);
                        levelGround(B + 7 * avenueDir + 5 * avenueNormal, phi, 14, 8, level, 0.5, kCourt);
                        const int fence = addMaterial(kFence, -1, -1, -1, -1);
                        addOrientedBox(B - Q * avenueNormal, phi, P, 0.08, level - 0.5, level + 2.1, fence);
                        addOrientedBox(B + Q * avenueNormal, phi, P, 0.08, level - 0.5, level + 2.1, fence);
                        addOrientedBox(B - P * avenueDir, psi, Q, 0.08, level - 0.5, level + 2.1, fence);
                        addOrientedBox(B + P * avenueDir, psi, Q, 0.08, level - 0.5, level + 2.1, fence);
                        stampFootprint(B, phi, P, Q, 1);
                    }
                }
                if (special) continue;
                for (int i = 0; i < 2; ++i) {
                    bool attach = false;
                    double prevSetback = 0;
                    if (!(sLow + 8 <= sHigh)) continue;
                    const Vec2 inward = i == 0 ? avenueNormal : -1.0 * avenueNormal;
                    const bool facesAvenue = (i == 0 && r == 0) || (i == 1 && r == -1);
                    double s = sLow;
                    do {
                        double width = commercial ? 12 + 8 * rng.uniform() : 8.5 + 5 * rng.uniform();
                        // A remainder under 8 m is not left over but goes to the current lot: with
                        // 18 m to fill, a drawn width of 11 would leave 7 and so becomes 18. The
                        // same test trims a width that overshoots the block.
                        if (sHigh - (s + width) < 8) width = sHigh - s;
                        double t0 = i == 0 ? tLow : tHigh;
                        if (facesAvenue) {
                            // The larger of the setbacks at the lot's two ends is used, so neither
                            // front corner comes closer to the avenue than the setback there. Side
                            // 1 lies at negative t, hence the change of sign.
                            t0 = std::max(avenueSetback(s + width), avenueSetback(s));
                            if (i == 1) t0 = -t0;
                        }
                        buildTownLot(frame(s, t0), avenueDir, inward, width, Q, commercial, attach, prevSetback);
                        s += width;
                    } while (s + 8 <= sHigh);
                }
            }
        }
    }
    // This stands outside the condition, so the yard and the pitch are tried even with no cross
    // streets or a density of 0.
    makePortYardAndPitch();
}

// O is the lot's front corner, u runs along the street and v into the lot, over a width w and a
// depth D. Sizes are drawn first, and the lot is given up if they do not fit. As attach is cleared
// on entry, the building after such a gap stands free and the old prevSetback goes unread.
void Builder::buildTownLot(Vec2 O, Vec2 u, Vec2 v, double w, double D, int commercial, bool& attach,
                           double& prevSetback)
{
    const bool incoming = attach;
    attach = false;
    const Vec2 A = O + (w / 2) * u - 2.4 * v;
    if (A.x < 2 || A.y < 2 || A.x > siteLength - 2 || A.y > siteWidth - 2) return;
    {
        const std::uint64_t k = scene.cellIndex(A.x, A.y);
        if (roadClearance[k] > 2.3 || roadIndex[k] < 0 || !roads[std::size_t(roadIndex[k])].urban) return;
    }
    // Chance of an empty lot: 0.07 at a density of 1, 0.535 at 0.5, and never under 0.03 however
    // high the density is set.
    if (rng.chance(std::clamp(1 - 0.93 * params.townDensity, 0.03, 1.0))) return;
    // backAngle is v turned a quarter left. With a wing's across axis a quarter left of its angle,
    // as in the solar panel code below, across becomes -v and points to the street on both sides
    // of a block. With alongAngle it would point into the lot on one side and out of it on the
    // other.
    const double alongAngle = std::atan2(u.y, u.x), inwardAngle = std::atan2(v.y, v.x), backAngle = std::atan2(v.x, -v.y);
    const int* colour = townWallColours[rng.rangeInt(0, 8)];
    const int walls = addMaterial(kWall, 6, colour[0], colour[1], colour[2]);
    // An attached building drops its near gap G and takes over the neighbour's setback, so the two
    // fronts line up. The 0.8 chance is drawn only if the last building reached the shared
    // boundary. E is the far gap, and E = 0 offers the next lot the same.
    const bool attached = incoming && rng.chance(0.8);
    double G = 0;
    if (!attached) G = commercial ? (rng.chance(0.5) ? 0 : rng.range(1, 3)) : rng.range(0.8, 2.2);
    const double E = rng.chance(commercial ? 0.5 : 0.32) ? 0 : rng.range(0.8, 2.4);
    const double J = attached ? prevSetback : (commercial ? 0.4 : rng.range(1.5, 5));
    const double L = w - G - E;
    if (L < 5) return;
    const double Dp = D - J;
    if (Dp < 9) return;
    double g = 0, extra = 0;
    int storeys = 1;
    if (commercial) {
        g = rng.range(12, std::min(Dp - 1.5, 22.0));
        rng.uniform();
        storeys = rng.rangeInt(1, 3);
        extra = 0.6;
    } else {
        g = rng.range(7.5, std::min(Dp - 3, 14.5));
        const double q = rng.uniform();
        storeys = q < 0.72 ? 1 : (q < 0.95 ? 2 : 3);
    }
    const double jitter = rng.range(0, 0.4);
    const Vec2 C = O + (G + L / 2) * u + (J + g / 2) * v;
    if (!siteIsClear(C, alongAngle, L / 2, g / 2, 0.3, 3.2)) return;
    const double wallHeight = 2.9 * storeys + jitter + extra;
    // base is 0.12 m above the highest ground under the walls and the pad is levelled 0.08 m below
    // base, so no part of the floor is buried on a slope.
    const double base = maxGroundUnder(C, alongAngle, L / 2, g / 2) + 0.12;
    levelGround(C, alongAngle, L / 2 + 0.6, g / 2 + 0.6, base - 0.08, 2, -1);
    enum Form { flat, gable, streetGable, hip, shed } form;
    const double f = rng.uniform();
    if (commercial) form = f < 0.6 ? flat : gable;
    else form = f < 0.42 ? gable : f < 0.6 ? streetGable : f < 0.74 ? hip : f < 0.88 ? flat : shed;
    int covering = kRoofTile;
    double pitch = 0;
    {
        const double c = rng.uniform();
        if (form == flat) {
            covering = kRoofSlab;
            pitch = rng.range(8, 14);
        } else if (commercial) {
            covering = kRoofMetal;
            pitch = rng.range(8, 14);
        } else if (c < 0.58) {
            covering = kRoofTile;
            pitch = rng.range(24, 34);
        } else if (c < 0.82) {
            covering = kRoofFibro;
            pitch = rng.range(10, 17);
        } else {
            covering = kRoofMetal;
            pitch = rng.range(8, 14);
        }
    }
    const double overhang = (attached || E == 0) ? 0.15 : rng.range(0.3, 0.6);
    Building b;
    b.kind = commercial ? "commercial" : "house";
    b.ground = base - 0.08;
    Wing main;
    if (form == streetGable) {
        main = addWing(C, inwardAngle, g / 2, L / 2, base, wallHeight, RoofKind::gable, pitch, overhang, covering, walls);
    } else if (form == shed) {
        const double angle = rng.chance(0.5) ? backAngle : backAngle + M_PI;
        main = addWing(C, angle, L / 2, g / 2, base, wallHeight, RoofKind::shed, pitch / 2 + 3, overhang, covering, walls);
    } else {
        const RoofKind kind = form == flat ? RoofKind::flat : form == gable ? RoofKind::gable : RoofKind::hip;
        main = addWing(C, alongAngle, L / 2, g / 2, base, wallHeight, kind, pitch, overhang, covering, walls);
    }
    b.wings.push_back(main);
    const double Db = Dp - g, ridgeZ = main.ridgeZ;
    double tankAlong = -1;  // where along the back wall a water tank on its stand goes; below 0 for none
    if (form == flat) {
        const int tank = addMaterial(kTank, -1, -1, -1, -1);
        const int count = rng.rangeInt(0, 2);
        for (int q = 0; q < count; ++q) {
            const double u1 = rng.uniform(), u2 = rng.uniform();
            addOrientedBox(O + (G + 1.2 + u2 * (L - 2.4)) * u + (J + 1.2 + u1 * (g - 2.4)) * v, alongAngle, 0.6, 0.6,
                           ridgeZ, ridgeZ + 0.95, tank);
        }
        if (rng.chance(0.4))
            addOrientedBox(O + (G + L - 1.6) * u + (J + g - 1.5) * v, alongAngle, 1.3, 1.1, ridgeZ, ridgeZ + 2.3, walls);
    } else if (!commercial) {
        // V is the wing's reach in front of the house and is held to J - 0.6, so it stays inside
        // the lot. The wing runs back to the main ridge: with J = 4, g = 10 and V = 3 its centre
        // is at 5 and its half length is 4, so it spans 1 to 9, and the ridge is at 4 + 5 = 9.
        if (form == gable && L >= 8 && J >= 2.5 && rng.chance(0.18)) {
            const double W = rng.range(3.6, 5), V = std::min(rng.range(2, 4), J - 0.6);
            const bool side = rng.chance(0.5);
            b.wings.push_back(addWing(O + ((side ? W / 2 : L - W / 2) + G) * u + ((g / 2 - V) / 2 + J) * v, inwardAngle,
                                      (g / 2 + V) / 2, W / 2, base, wallHeight, RoofKind::gable, pitch, overhang,
                                      covering, walls));
        }
        if (covering != kRoofSlab && rng.chance(0.12)) tankAlong = rng.range(1, L - 1);
        if (form == gable && rng.chance(0.1)) {
            const double V = std::min(rng.range(1.5, 3), L / 2 - 0.8);
            const double s = rng.chance(0.5) ? 1 : -1;
            const int solar = addMaterial(kSolar, -1, -1, -1, -1);
            const Vec2 wu{std::cos(main.angle), std::sin(main.angle)}, wv{-wu.y, wu.x};
            const double m = main.halfWidth, eave = main.baseZ + main.wallHeight, tp = std::tan(main.pitchDeg * M_PI / 180);
            // Points on the roof's slope, raised 0.07 m so that the panel does not coincide with
            // the roof. With a half width of 5 and a pitch of 30 degrees, the panel's edges lie
            // 1.25 and 4.25 m from the ridge, about 2.17 and 0.43 m above the eaves before that
            // lift.
            auto corner = [&](double along, double across) {
                const Vec2 p = main.centre + along * wu + across * wv;
                return Vec3{p.x, p.y, eave + (m - std::abs(across)) * tp + 0.07};
            };
            addQuad(corner(-V, 0.25 * s * m), corner(V, 0.25 * s * m), corner(V, 0.85 * s * m), corner(-V, 0.85 * s * m),
                    solar);
        }
    }
    if (Db > 5 && rng.chance(commercial ? 0.25 : 0.42)) {
        const double X = rng.range(3, std::min(Db - 1.5, 6.0)), W = rng.range(0.45, 0.9) * L;
        const bool side = rng.chance(0.5);
        const double wall2 = std::min(3.0, wallHeight) - rng.range(0.3, 0.6);
        const int covering2 = rng.chance(0.6) ? kRoofFibro : kRoofMetal;
        const double pitch2 = rng.range(8, 13);
        const double middle = (side ? W / 2 : L - W / 2) + G;
        b.wings.push_back(addWing(O + middle * u + (g + J + X / 2) * v, backAngle, W / 2, X / 2, base, wall2,
                                  RoofKind::shed, pitch2, 0.15, covering2, walls));
        // The lean-to reaches at least 3 m back from the wall: a tank whose stand would stand in it is left out.
        if (tankAlong >= 0 && std::abs(tankAlong + G - middle) < W / 2 + 0.15 + kTankStandHalf) tankAlong = -1;
    }
    if (tankAlong >= 0) {
        // The stand keeps 0.8 m from the back wall, clear of the eaves (an overhang reaches at most 0.6 m).
        const Vec2 X = O + (tankAlong + G) * u + (g + J + 0.8 + kTankStandHalf) * v;
        addOrientedBox(X, alongAngle, kTankStandHalf, kTankStandHalf, base - 0.5, ridgeZ + 0.3, walls);
        const int tank = addMaterial(kTank, -1, -1, -1, -1);
        addOrientedBox(X, alongAngle, 0.55, 0.55, ridgeZ + 0.3, ridgeZ + 1.2, tank);
        // gardenWall looks for the value 2 in the footprint, so the stand has to be stamped before
        // the walls are tried.
        stampFootprint(X, alongAngle, kTankStandHalf, kTankStandHalf, 2);
    }
    addBuilding(b);
    if (!commercial && Db > 8 && rng.chance(0.2)) {
        const double W = rng.range(1.4, 2.2), X = rng.range(1.4, 2);
        const bool side = rng.chance(0.5);
        const Vec2 S = O + (side ? W + 0.4 : w - W - 0.4) * u + (D - X - 0.5) * v;
        if (siteIsClear(S, alongAngle, W, X, 0.2, 2)) {
            const double base2 = maxGroundUnder(S, alongAngle, W, X) + 0.08;
            Building shed;
            shed.kind = "shed";
            shed.ground = base2 - 0.05;
            levelGround(S, alongAngle, W + 0.3, X + 0.3, base2 - 0.05, 1, -1);
            const double wall3 = rng.range(2.2, 2.6);
            shed.wings.push_back(addWing(S, backAngle, W, X, base2, wall3, RoofKind::shed, 10, 0.15, kRoofFibro, walls));
            addBuilding(shed);
        }
    }
    const int fence = addMaterial(kFence, -1, -1, -1, -1);
    // Tests points 1 m apart, from 0.5 m inside one end, and drops the whole wall if one is within
    // 2 m of the site's edge or of a road, or on a footprint cell of 2. A length of 10 gives ten
    // points, -4.5 to 4.5. The early return for short lines also keeps 1 / len finite.
    auto gardenWall = [&](Vec2 a, Vec2 bb) {
        const double len = length(bb - a);
        if (len < 2) return;
        const double angle = std::atan2(bb.y - a.y, bb.x - a.x);
        const Vec2 M = 0.5 * (a + bb), dir = (1 / len) * (bb - a);
        for (double q = 0.5 - len / 2; q <= len / 2; q += 1) {
            const Vec2 p = M + q * dir;
            if (p.x < 2 || p.y < 2 || p.x > siteLength - 2 || p.y > siteWidth - 2) return;
            if (roadClearance[scene.cellIndex(p.x, p.y)] < 2) return;
            const int fx = std::clamp(int(std::floor(p.x)), 0, footprintNx - 1);
            const int fy = std::clamp(int(std::floor(p.y)), 0, footprintNy - 1);
            if (footprint[std::size_t(fy) * std::size_t(footprintNx) + std::size_t(fx)] == 2) return;
        }
        const double z = scene.groundHeight(M.x, M.y), h = rng.range(1.7, 2.2);
        addOrientedBox(M, angle, len / 2, 0.08, z - 0.6, z + h, fence);
    };
    if (!commercial) {
        if (G > 0.5 && rng.chance(0.5)) gardenWall(O + 0.1 * u + J * v, O + 0.1 * u + (D - 0.1) * v);
        if (rng.chance(0.55)) gardenWall(O + 0.2 * u + (D - 0.1) * v, O + (w - 0.2) * u + (D - 0.1) * v);
        if (J > 2.5 && rng.chance(0.3)) gardenWall(O + 0.3 * u + 0.3 * v, O + (0.6 * w) * u + 0.3 * v);
    }
    if (rng.chance(0.28))
        levelGround(O + (w / 2) * u + ((D + J) / 2) * v, alongAngle, w / 2 - 0.3, (D - J) / 2 - 0.3, NAN, 0, kConcrete);
    if (!commercial && Db > 9) {
        const double bb = rng.range(4, Db - 2.5) + g + J, a = rng.range(2.5, w - 2.5);
        const Vec2 X = O + a * u + bb * v;
        if (rng.chance(0.04)) {
            if (siteIsClear(X, alongAngle, 2.6, 4.2, 0.5, 1.5)) {
                const double level = meanGroundUnder(X, alongAngle, 2.6, 4.2);
                levelGround(X, alongAngle, 2.8, 4.4, level, 1, kConcrete);
                // A step of 0.7 cell has a diagonal of 0.99 cell, so the turned lattice misses no
                // cell that lies wholly inside the basin. A cell may be hit twice without harm,
                // because level is fixed and not read back from the ground. The water is 1.4 -
                // 0.12 = 1.28 m deep.
                for (double c = -3.4; c <= 3.4; c += 0.7 * cell)
                    for (double d = -1.8; d <= 1.8; d += 0.7 * cell) {
                        const Vec2 p = X + d * u + c * v;
                        const std::uint64_t k = scene.cellIndex(p.x, p.y);
                        scene.ground[k] = float(level - 1.4);
                        scene.waterBase[k] = float(level - 0.12);
                        scene.waterId[k] = 4;
                        scene.surfaceKind[k] = kCourt;
                    }
                stampFootprint(X, alongAngle, 2.8, 4.4, 3);
            }
        } else if (rng.chance(0.5) && canPlace(X.x, X.y, 3)) {
            const double height = rng.range(4.5, 9);
            addPlant(X.x, X.y, rng.chance(0.35) ? 3 : 4, height, {0, 0});
        }
    }
    // Reached only once a building has been placed, which the next lot relies on when it attaches.
    attach = E == 0;
    prevSetback = J;
}

void Builder::makePortYardAndPitch()
{
    if (hasPort) {
        const Vec2 p = portPoint, d = portRiverDir, n{-d.y, d.x};
        const double theta = std::atan2(d.y, d.x);
        if (siteIsClear(p, theta, 24, 13, 0, 5)) {
            const double level = meanGroundUnder(p, theta, 24, 13) + 0.2;
            levelGround(p, theta, 24, 13, level, 5, kSand);
            stampFootprint(p, theta, 24, 13, 1);
            Rng heaps(0);
            heaps.state = std::uint64_t(seed) * 0x67B953E3EA64454Full + 0x5370B5D04855B5EFull;
            for (int i = 0; i < 4; ++i) {
                const double u1 = heaps.uniform(), u2 = heaps.uniform();
                const double off = 10 * u1 - 5, hh = 2.5 + 3 * u2;
                const Vec2 c = p + (10.0 * i - 15) * d + off * n;
                // The cone falls 0.65 m per metre and is back at level at distance R: a heap of
                // 3.25 m has R = 5. The exp term blunts the tip by 0.12 m and fades outwards. A
                // node is written only if the heap raises it, so the higher of two overlapping
                // heaps shows, and nodes within 1 m of a road are left alone.
                const double top = level + hh, R = hh / 0.65;
                const int i0 = std::max(int(std::ceil((c.x - R) / cell)), 0), i1 = std::min(int(std::floor((c.x + R) / cell)), nx - 1);
                const int j0 = std::max(int(std::ceil((c.y - R) / cell)), 0), j1 = std::min(int(std::floor((c.y + R) / cell)), ny - 1);
                for (int j = j0; j <= j1; ++j)
                    for (int q = i0; q <= i1; ++q) {
                        const double r = length(Vec2{q * cell, j * cell} - c);
                        const double z = top - 0.65 * r - 0.12 * std::exp(-r * r);
                        const std::size_t k = scene.node(q, j);
                        if (z > scene.ground[k] && roadClearance[k] > 1) {
                            scene.ground[k] = float(z);
                            scene.surfaceKind[k] = kSand;
                        }
                    }
            }
            yards.push_back({p + 8 * Vec2{d.y, -d.x}, theta, 10, 3, 2});
        }
    }
    // Candidates step 45 m at a time from 60 m short of the bridge, and the first clear one is
    // used. With bridgeX = 400 they are 340, 295 and so on down to 115; the next, 70, is below 80
    // and ends the search without a pitch.
    for (int i = 0; i < 12; ++i) {
        const double x = bridgeX - 60 - 45 * i;
        if (x < 80) break;
        const Vec2 X = riverBankPoint(x, 70);
        const double theta = std::atan2(courseSlope(x), 1);
        if (!siteIsClear(X, theta, 36, 24, 3, 2.2)) continue;
        const double level = meanGroundUnder(X, theta, 36, 24) + 0.1;
        levelGround(X, theta, 36, 24, level, 6, kGrass);
        const Vec2 e{std::cos(theta), std::sin(theta)}, n{-e.y, e.x};
        // The lines are marked on the lawn: ground, where a road's white paint is road.
        levelGround(X, theta, 0.15, 24, NAN, 0, kPitchLine);
        for (int side : {-1, 1}) {
            levelGround(X + (34.0 * side) * e, theta, 0.15, 22, NAN, 0, kPitchLine);
            levelGround(X + (22.0 * side) * n, theta, 34, 0.15, NAN, 0, kPitchLine);
        }
        stampFootprint(X, theta, 36, 24, 1);
        break;
    }
}

}  // namespace zelt::synth::river
