// The rural buildings: warehouses on gravel pads beside the long paved roads, and at the end of every farm lane
// a levelled farmyard with its farmhouse, barn, shed, silos, paddock, trees and pond.
#include "synth/river/builder.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

constexpr int kSoil = 2, kGravel = 4, kRoofMetal = 22, kRoofTile = 21, kRoofFibro = 23, kRoofSlab = 24, kWall = 25,
              kWoodDeck = 41;

}  // namespace

// Walks each long paved road and may put a warehouse on either side. A site is tested first, then
// levelled and stamped, so later sites can be checked against it.
void Builder::makeWarehouse()
{
    // All choices draw from this one generator in sequence, so adding, removing or reordering a
    // draw changes everything placed after it.
    Rng r(std::uint64_t(seed) * 223 + 1);
    for (const Road& road : roads) {
        const std::size_t n = road.centre.size();
        if (road.kind != RoadKind::paved || n < 141) continue;
        // Stays at least 70 points away from both ends of the road, which also keeps i - 1 and i +
        // 1 in range. A road of 300 points gets stations 70 and 155.
        for (std::size_t i = 70; i + 70 < n; i += 85) {
            for (int s : {-1, 1}) {
                if (r.uniform() >= 0.45) continue;
                const Vec2 d = unitVector(road.centre[i + 1] - road.centre[i - 1]), m{-d.y, d.x};
                const double theta = std::atan2(d.y, d.x);
                // B and w are half the length and half the width, so the near wall stands 13 from
                // the road's edge.
                const double B = 16 + 12 * r.uniform(), w = 9 + 5 * r.uniform();
                const Vec2 C = road.centre[i] + (s * (road.halfWidth + 13 + w)) * m;
                if (!siteIsClear(C, theta, B + 6, w + 6, 0, 6)) continue;
                const double t = meanGroundUnder(C, theta, B + 6, w + 6) + 0.15;
                // The pad is shifted 3 towards the road. With its half width of w + 9 it reaches w
                // + 12 on that side, 1 short of the road's edge, and w + 6 at the back.
                const Vec2 P = C - (3.0 * s) * m;
                levelGround(P, theta, B + 7, w + 9, t, 5, kGravel);
                stampFootprint(P, theta, B + 7, w + 9, 1);
                const int M = addMaterial(kWall, 6, 206, 206, 200);
                const double pitch = 9 + 5 * r.uniform(), wall = 6 + 2.5 * r.uniform();
                Building b;
                b.kind = "warehouse";
                b.ground = t;
                b.wings.push_back(addWing(C, theta, B, w, t + 0.1, wall, RoofKind::gable, pitch, 0.4, kRoofMetal, M));
                // The annex touches the wall facing the road, its outer end flush with the end of
                // the hall.
                if (r.uniform() < 0.5)
                    b.wings.push_back(addWing(C + (B - 4) * d - ((w + 3) * s) * m, theta, 4, 3, t + 0.1, 3.2,
                                              RoofKind::flat, 0, 0, kRoofSlab, M));
                addBuilding(b);
                yards.push_back({C - ((w + 7) * s) * m, theta, B - 2, 2.5, 2});
            }
        }
    }
}

// Returns false before changing anything if the place is unsuitable, so a caller can simply try
// another. The circle must keep 8 from the site's border, and 48 points just outside the rim must
// be clear of roads, water and footprints.
bool Builder::digPond(Vec2 c, double r, double depth, int id, const std::string& name)
{
    if (c.x < r + 8 || c.y < r + 8 || c.x > siteLength - r - 8 || c.y > siteWidth - r - 8) return false;
    double lowest = 1e30;
    for (int i = 0; i < 48; ++i) {
        const double a = 2 * M_PI * i / 48;
        const Vec2 q = c + (r + 1) * Vec2{std::cos(a), std::sin(a)};
        const std::uint64_t k = scene.cellIndex(q.x, q.y);
        // An empty roadClearance skips the road test.
        if (!roadClearance.empty() && roadClearance[k] < 4) return false;
        if (scene.waterId[k] != 0) return false;
        const int fx = std::clamp(int(std::floor(q.x)), 0, footprintNx - 1);
        const int fy = std::clamp(int(std::floor(q.y)), 0, footprintNy - 1);
        if (footprint[std::size_t(fy) * std::size_t(footprintNx) + std::size_t(fx)] != 0) return false;
        lowest = std::min(lowest, double(scene.ground[k]));
    }
    // Lies below the lowest rim sample, so the surface stays under the sampled bank: a lowest
    // point of 12.00 gives 11.85.
    const double level = lowest - 0.15;
    const int i0 = std::max(int(std::floor((c.x - r - 1) / cell)), 0);
    const int i1 = std::min(int(std::floor((c.x + r + 1) / cell)) + 1, nx - 1);
    const int j0 = std::max(int(std::floor((c.y - r - 1) / cell)), 0);
    const int j1 = std::min(int(std::floor((c.y + r + 1) / cell)) + 1, ny - 1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const double e = length(Vec2{i * cell, j * cell} - c) / r;
            if (e > 1) continue;
            const std::size_t n = scene.node(i, j);
            // Digs a parabolic bowl and never raises ground. For level 11.85 and depth 1.6 the bed
            // is 10.27 at the centre, 10.67 at half the radius and 0.02 above the water at the
            // rim.
            scene.ground[n] = float(std::min(double(scene.ground[n]), level - (1 - e * e) * depth + 0.02));
            scene.waterBase[n] = float(level);
            scene.waterId[n] = std::uint8_t(id);
        }
    stampFootprint(c, 0, r + 1, r + 1, 3);
    // A pond with an empty name still gets its water, but no entry in waterBodies.
    if (!name.empty()) scene.waterBodies.push_back({name, level});
    return true;
}

// Lays out each farm in a frame of its own, with d along the yard and p to its left. farmSites and
// farmDirections are read with the same index and must be equally long. The yard is levelled
// before anything is built, since the floors stand on the height t.
void Builder::makeFarms()
{
    Rng r(std::uint64_t(seed) * 227 + 3);
    for (std::size_t k = 0; k < farmSites.size(); ++k) {
        const Vec2 S = farmSites[k], d = farmDirections[k], p{-d.y, d.x};
        const double theta = std::atan2(d.y, d.x);
        if (!siteIsClear(S, theta, 23, 17, 0, 8)) continue;
        const double t = meanGroundUnder(S, theta, 22, 16) + 0.1;
        levelGround(S, theta, 23, 17, t, 7, kSoil);
        stampFootprint(S, theta, 23, 17, 1);
        const int A = addMaterial(kWall, 6, 232, 226, 208);
        const int B = addMaterial(kWall, 6, 150, 110, 84);
        // Maps yard coordinates to the site: a runs along d and b along p, so at(8, 11) is 8
        // forward and 11 to the left.
        auto at = [&](double a, double b) { return S + a * d + b * p; };
        {
            Building house;
            house.kind = "farmhouse";
            house.ground = t;
            house.wings.push_back(addWing(at(8, 11), theta, 6.5, 4.5, t + 0.15, 3.0, RoofKind::hip, 27, 0.7, kRoofTile, A));
            house.wings.push_back(
                addWing(at(8, 3), theta + M_PI / 2, 3.5, 2.6, t + 0.15, 2.7, RoofKind::gable, 22, 0.4, kRoofTile, A));
            addBuilding(house);
        }
        {
            Building barn;
            barn.kind = "barn";
            barn.ground = t;
            barn.wings.push_back(
                addWing(at(6, -11), theta + M_PI / 2, 10, 5.5, t + 0.1, 4.6, RoofKind::gable, 15, 0.5, kRoofMetal, B));
            addBuilding(barn);
        }
        if (r.uniform() < 0.7) {
            Building shed;
            shed.kind = "shed";
            shed.ground = t;
            shed.wings.push_back(addWing(at(-12, 9), theta, 4, 2.5, t + 0.1, 2.6, RoofKind::shed, 9, 0.3, kRoofFibro, B));
            addBuilding(shed);
        }
        // Gives one or two silos. Their centres are 6.5 apart and their radius is 2.6, which
        // leaves a gap of 1.3.
        const int silos = 1 + int(std::floor(2 * r.uniform()));
        for (int j = 0; j < silos; ++j) {
            const Vec2 Q = at(-12, -(4 + 6.5 * j));
            const int material = addMaterial(kRoofMetal, 6, -1, -1, -1);
            const double top = t + 7 + 3 * r.uniform();
            addCylinder(Q, 2.6, t - 0.3, top, 14, material, false);
            // The roof is a cone of 14 triangles that overhangs the wall by 0.15 and rises 1.5 to
            // its tip. They go straight into the scene's list, so the tree over the triangles has
            // to be built later.
            for (int q = 0; q < 14; ++q) {
                const double a0 = 2 * M_PI * q / 14, a1 = 2 * M_PI * (q + 1) / 14;
                const Vec2 r0 = Q + 2.75 * Vec2{std::cos(a0), std::sin(a0)}, r1 = Q + 2.75 * Vec2{std::cos(a1), std::sin(a1)};
                scene.triangles.push_back({{float(r0.x), float(r0.y), float(top)},
                                           {float(r1.x), float(r1.y), float(top)},
                                           {float(Q.x), float(Q.y), float(top + 1.5)},
                                           std::uint32_t(material)});
            }
            stampFootprint(Q, 0, 3, 3, 2);
        }
        const Vec2 C = at(28, -2);
        if (siteIsClear(C, theta, 9, 7, 0, 3)) {
            const int rails = addMaterial(kWoodDeck, 1, -1, -1, -1);
            for (int s : {-1, 1}) {
                const Vec2 Aside = C + (7.0 * s) * p;
                // Each side takes one ground height at its middle, so both its rails run level
                // even where the ground slopes.
                const double g = scene.groundHeight(Aside.x, Aside.y);
                addOrientedBox(Aside, theta, 9, 0.05, g + 0.5, g + 0.62, rails);
                addOrientedBox(Aside, theta, 9, 0.05, g + 1.05, g + 1.17, rails);
                const Vec2 E = C + (9.0 * s) * d;
                const double h = scene.groundHeight(E.x, E.y);
                addOrientedBox(E, theta + M_PI / 2, 7, 0.05, h + 0.5, h + 0.62, rails);
                addOrientedBox(E, theta + M_PI / 2, 7, 0.05, h + 1.05, h + 1.17, rails);
            }
            stampFootprint(C, theta, 9, 7, 1);
        }
        for (int tr = 0; tr < 5; ++tr) {
            const double a = 2 * M_PI * r.uniform(), dist = 27 + 9 * r.uniform();
            const Vec2 X = S + dist * Vec2{std::cos(a), std::sin(a)};
            // A refused spot is not retried, so a farm may get fewer than five trees.
            if (!canPlace(X.x, X.y, 3)) continue;
            const double h = 8 + 5 * r.uniform();
            const int species = r.uniform() < 0.7 ? 3 : 2;
            addPlant(X.x, X.y, species, h, {0, 0});
        }
        for (int tr = 0; tr < 6; ++tr) {
            const double a = 2 * M_PI * r.uniform(), dist = 42 + 18 * r.uniform(), radius = 8 + 5 * r.uniform();
            const Vec2 X = S + dist * Vec2{std::cos(a), std::sin(a)};
            // Makes up to six attempts and stops at the first pond dug. Even the nearest and
            // largest keeps its rim 42 - 13 = 29 from S, just beyond the yard's corners at about
            // 28.6. The number in the name follows the site index, so skipped sites leave gaps.
            if (digPond(X, radius, 1.6, 5, "farm pond " + std::to_string(k + 1))) break;
        }
        yards.push_back({S - 3 * d, theta, 6, 4, 1});
    }
}

}  // namespace zelt::synth::river
