// One tree or bush: trunk, branches and culms as rods, foliage as noisy crowns, and its truth record. Its
// shape comes from a generator seeded from the plant's 0.1 m cell, never from the caller's random source.
#include "synth/river/builder.h"
#include "synth/river/noise.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Clamps before narrowing, since a brightened channel can exceed 255 and would wrap round.
std::uint8_t channel(double v) { return std::uint8_t(std::clamp(int(v), 0, 255)); }

// The private draws of one plant: its generator, class and the records it appends.
struct PlantShaper {
    Scene& scene;
    Rng rng;
    std::uint8_t cls;

    double d() { return rng.uniform(); }
    double range(double a, double b) { return rng.range(a, b); }
    // One factor scales all three channels and a second, half as strong, shifts green alone. An
    // amount of 0.12 gives a brightness of 0.88 to 1.12 and a further 6 percent either way on
    // green.
    Rgb tint(Rgb base, double amount)
    {
        const double d1 = d(), d2 = d();
        const double f = 1 + amount * (2 * d1 - 1);
        return {channel(base.r * f), channel(base.g * f * (1 + amount / 2 * (2 * d2 - 1))), channel(base.b * f)};
    }
    // Uses one draw for the bark shade. Like tint and crown it advances the plant's generator, so
    // adding, removing or reordering calls changes everything drawn later for that plant.
    void rod(Vec3 from, Vec3 to, double radius)
    {
        const double w = range(0.75, 1.15);
        Rod r;
        r.x0 = float(from.x), r.y0 = float(from.y), r.z0 = float(from.z);
        r.x1 = float(to.x), r.y1 = float(to.y), r.z1 = float(to.z);
        r.radius = float(radius);
        r.cls = cls;
        r.r = std::uint8_t(int(94 * w)), r.g = std::uint8_t(int(74 * w)), r.b = std::uint8_t(int(54 * w));
        scene.rods.push_back(r);
    }
    void crown(Vec3 c, double radiusH, double radiusV, double density, Rgb colour)
    {
        Crown k;
        // The clump value is drawn before the seed, and both come after any draws made for the
        // caller's arguments.
        k.clump = float(range(0.45, 0.8));
        k.seed = std::uint32_t(rng.next());
        k.cx = float(c.x), k.cy = float(c.y), k.cz = float(c.z);
        k.radiusH = float(radiusH), k.radiusV = float(radiusV), k.density = float(density);
        k.r = std::uint8_t(colour.r), k.g = std::uint8_t(colour.g), k.b = std::uint8_t(colour.b);
        k.cls = cls;
        scene.crowns.push_back(k);
    }
};

}  // namespace

void Builder::addPlant(double x, double y, int species, double h, Vec2 lean)
{
    // Plants within 1 m of the site's edge are dropped without a record and without being counted.
    if (x < 1 || y < 1 || x > siteLength - 1 || y > siteWidth - 1) return;
    const double E = scene.groundHeight(x, y);
    // Classes 3, 4 and 5 are low, medium and high vegetation in LAS. With the default limits of 1
    // and 3 m, a height of 0.8 gives 3, 2 gives 4 and 12 gives 5.
    const std::uint8_t cls = h < params.vegLowMax ? 3 : (h < params.vegMedMax ? 4 : 5);
    // Coordinates are cut to decimetres, so x = 12.34 hashes as 123. Two plants in the same cell
    // get the same draws.
    PlantShaper p{scene, Rng(hashCorner(std::int32_t(10 * x), std::int32_t(10 * y), seed + 601)), cls};
    // The foot is sunk 0.2 m so that the trunk still meets the ground where it slopes.
    const Vec3 F{x, y, E - 0.2};
    const double lx = lean.x, ly = lean.y;
    double B = 0;
    switch (species) {
    case 0: {
        B = std::clamp(0.6 + 0.2 * h + p.d(), 1.6, 7.5);
        // V is half the crown's depth and Zc its centre, placed so that the top is exactly h above
        // the ground: h = 10 and D = 5 give a centre at 7.5 and a top at 10.
        const double D = p.range(0.45, 0.62) * h, V = D / 2, Zc = E + h - V;
        static const Rgb palette[6] = {{52, 100, 40}, {64, 112, 46}, {78, 124, 56},
                                       {58, 92, 44},  {86, 118, 50}, {46, 84, 38}};
        const Rgb base = palette[std::min(int(6 * p.d()), 5)];
        Rgb colour = p.tint(base, 0.12);
        // Drawn for every tree of this species, blossoming or not, so the draws that follow stay
        // in step. About 1.2, 1.0 and 0.6 percent get the three colours.
        const double blossom = p.d();
        if (blossom < 0.012) colour = {226, 190, 44};
        else if (blossom < 0.022) colour = {212, 122, 162};
        else if (blossom < 0.028) colour = {136, 96, 164};
        const double t = 0.012 * h + 0.05;
        // The trunk bends here, at 0.6 of the height below the crown and 0.45 of the lean; the
        // second rod carries it into the crown.
        const Vec3 M{x + 0.45 * lx, y + 0.45 * ly, E + 0.6 * (h - D)};
        p.rod(F, M, t);
        p.rod(M, {x + lx, y + ly, Zc - 0.3 * V}, 0.7 * t);
        const double k = p.range(0.8, 1.3);
        const Vec3 C{x + lx, y + ly, Zc};
        p.crown(C, 0.8 * B, V, k, colour);
        const int n = 2 + int(3 * p.d());
        for (int i = 0; i < n; ++i) {
            // Side crowns sit lower than the main one. Even with the smallest drop and the largest
            // radius they reach only 0.6 V above Zc, so the tree never exceeds h.
            const double th = 2 * M_PI * p.d(), dist = p.range(0.45, 0.75) * B, drop = p.range(0.15, 0.55) * V;
            const Rgb c = p.tint(colour, 0.08);
            const double rv = p.range(0.5, 0.75) * V, rh = p.range(0.45, 0.7) * B;
            const Vec3 at{C.x + dist * std::cos(th), C.y + dist * std::sin(th), Zc - drop};
            p.crown(at, rh, rv, k, c);
            p.rod({C.x, C.y, Zc - 0.5 * V}, at, 0.35 * t);
        }
        break;
    }
    case 1: {
        B = p.range(1.2, 1.9);
        const double Wd = 0.2 * h;
        const Vec3 T{x + lx, y + ly, E + h - Wd};
        p.rod(F, T, 0.0055 * h + 0.035);
        const Rgb colour = p.tint({74, 110, 78}, 0.08);
        p.crown(T, B, Wd, 0.45, colour);
        const double dy = p.d(), dx = p.d();
        // A smaller, thinner crown beneath the first, shifted by up to 0.5 m. For h = 20 the two
        // centres are at 16 and 11.6 m.
        p.crown({x + lx + dx - 0.5, y + ly + dy - 0.5, E + h - 2.1 * Wd}, 0.7 * B, 0.6 * Wd, 0.25, colour);
        break;
    }
    case 2: {
        B = p.range(2.1, 3.0);
        p.rod(F, {x + lx, y + ly, E + h - 0.6}, 0.14);
        const Rgb colour = p.tint({72, 122, 52}, 0.1);
        p.crown({x + lx, y + ly, E + h - 0.7}, B, 0.9, 0.85, colour);
        break;
    }
    case 3: {
        B = std::clamp(1.5 * p.d() + 0.5 * h, 4.0, 8.5);
        // The trunk ends at Zt, 0.6 m above the underside of the main crown, which lies at 0.32 h.
        // This species ignores the lean.
        const double V = 0.34 * h, Zc = E + h - V, Zt = E + 0.32 * h + 0.6, t = 0.03 * h + 0.12;
        p.rod(F, {x, y, Zt}, t);
        const Rgb colour = p.tint({42, 86, 38}, 0.08);
        p.crown({x, y, Zc}, 0.75 * B, V, 1.3, colour);
        const int n = 3 + int(2 * p.d());
        for (int i = 0; i < n; ++i) {
            // Each limb has its own sector of the circle and strays over at most 0.6 of it, so
            // limbs spread around the trunk instead of bunching.
            const double th = (i + 0.6 * p.d()) * 2 * M_PI / n, dist = p.range(0.5, 0.7) * B,
                         drop = p.range(0.1, 0.4) * V;
            const Rgb c = p.tint(colour, 0.06);
            const double rv = p.range(0.6, 0.8) * V, rh = p.range(0.5, 0.65) * B;
            const Vec3 at{x + dist * std::cos(th), y + dist * std::sin(th), Zc - drop};
            p.crown(at, rh, rv, 1.3, c);
            p.rod({x, y, Zt}, at, 0.4 * t);
        }
        break;
    }
    case 4: {
        B = std::clamp(0.6 * p.d() + 0.36 * h, 1.5, 3.4);
        // Half the crown's depth; the crown fills the upper 55 percent of the height.
        const double C = 0.55 * h / 2;
        p.rod(F, {x, y, E + h - C}, 0.012 * h + 0.05);
        const Rgb colour = p.tint({60, 108, 48}, 0.14);
        p.crown({x, y, E + h - C}, B, C, 1.2, colour);
        const double dy = p.d(), dx = p.d();
        p.crown({x + 2 * dx - 1, y + 2 * dy - 1, E + h - 1.3 * C}, 0.6 * B, 0.6 * C, 1.2, colour);
        break;
    }
    case 5: {
        B = p.range(1.5, 2.1);
        p.rod(F, {x, y, E + 0.8}, 0.07);
        const Rgb colour = p.tint({46, 100, 40}, 0.08);
        // The crown spans from 0.4 m above the ground to h, so h must be greater than 0.4 for a
        // positive radius.
        p.crown({x, y, E + 0.4 + (h - 0.4) / 2}, B, (h - 0.4) / 2, 2.0, colour);
        break;
    }
    case 6: {
        B = std::clamp((0.45 + 0.35 * p.d()) * h, 0.35, 2.2);
        const Rgb colour = p.d() < 0.2 ? p.tint({124, 130, 72}, 0.1) : p.tint({80, 118, 56}, 0.14);
        // No rod here: the foliage reaches the ground, from 0.02 h below it to 0.98 h above.
        p.crown({x, y, E + 0.48 * h}, B, 0.5 * h, 2.2, colour);
        break;
    }
    case 7: {
        for (int c = 0; c < 4; ++c) {
            const double th = 2 * M_PI * p.d(), a = p.range(0.4, 1.4);
            // Four clumps lean outward from feet at 0.4 a to crowns at 1.6 a. A centre at 0.56 h
            // and a radius of 0.44 h put the top at h.
            const Vec3 P{x + 1.6 * a * std::cos(th), y + 1.6 * a * std::sin(th), E + 0.56 * h};
            p.rod({x + 0.4 * a * std::cos(th), y + 0.4 * a * std::sin(th), E - 0.1}, P, 0.05);
            const Rgb colour = p.tint({122, 152, 72}, 0.1);
            p.crown(P, 1.3, 0.44 * h, 1.3, colour);
        }
        B = 2.6;
        break;
    }
    // Any other species is a bare trunk with two or three rising stubs and no foliage.
    default: {
        const Vec3 T{x + lx, y + ly, E + h};
        p.rod(F, T, 0.17);
        const int n = 2 + int(2 * p.d());
        for (int i = 0; i < n; ++i) {
            const double th = 2 * M_PI * p.d(), f = p.range(0.5, 0.85), rise = p.range(0.6, 2.0);
            // A point at the fraction f along the leaning trunk, so the stub starts on the wood.
            const Vec3 base{F.x + f * (T.x - F.x), F.y + f * (T.y - F.y), F.z + f * (T.z - F.z)};
            p.rod(base, {base.x + 2.2 * std::cos(th), base.y + 2.2 * std::sin(th), base.z + rise}, 0.07);
        }
        B = 0.5;
        break;
    }
    }
    // The record keeps the requested height and the crown radius B, not the extent of the rods and
    // crowns drawn.
    Plant rec;
    rec.x = float(x), rec.y = float(y), rec.groundZ = float(E), rec.height = float(h), rec.crownRadius = float(B);
    rec.species = std::uint8_t(species);
    rec.cls = cls;
    scene.plants.push_back(rec);
    // Only species 6 counts as a bush; the bare trunks of the default case count as trees.
    if (species == 6) ++bushes;
    else ++trees;
}

}  // namespace zelt::synth::river
