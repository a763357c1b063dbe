/*
 * Building blocks that append coloured, classified points to a caller's list: surfaces, walls,
 * boxes, trees, spheres and a dam body, plus helpers for terrain, colour and class selection.
 * Larger shapes are composed from smaller ones, so a vehicle is two boxes, and a box is four walls
 * and a plate laid by addSurface. The random shapes draw from the generator passed in, and the
 * same seed gives the same cloud only while the order of draws is kept. That is why draws sit in
 * separate statements: C++ leaves the evaluation order of function arguments open.
 */
#include "synth/lesson_points.h"

#include <algorithm>
#include <cmath>

namespace zelt {

// Joins two draws into one fraction: the first, less its low 11 bits, fills the bottom, and the
// second goes in 21 bits higher. With 32-bit draws that makes 53 bits, as many as a double holds,
// and a result in [0, 1).
double drawU(LessonRng& rng)
{
    const std::uint64_t g1 = rng();
    const std::uint64_t g2 = rng();
    return double(g2 * (1ull << 21) + (g1 >> 11)) * 0x1p-53;
}

// The polar method: picks points in a square until one falls inside the unit circle, then scales
// its first coordinate to a normal value with deviation s. The number of draws varies from call to
// call, and the second normal value the method could give is dropped.
double drawN(LessonRng& rng, double s)
{
    double a, b, q;
    do {
        a = 2 * drawU(rng) - 1;
        b = 2 * drawU(rng) - 1;
        q = a * a + b * b;
    } while (q >= 1 || a == 0 || b == 0);
    if (q > 0.0001) return a * std::sqrt(-2 * std::log(q) / q) * s;
    // Tiny q: rescale by a power of two so that q' keeps its precision.
    const int e = std::ilogb(std::max(std::fabs(a), std::fabs(b)));
    // Since q = qs * 4^e, log(q) is log(qs) + e * log(4), and the scale cancels from a / sqrt(q).
    // For a = 0.005 and b = 0.003, e is -8, as is 1.28 and qs is about 2.23.
    const double as = std::scalbn(a, -e), bs = std::scalbn(b, -e);
    const double qs = as * as + bs * bs;
    return as * std::sqrt(-2 * (std::log(qs) + e * std::log(4.0)) / qs) * s;
}

// Shading factors can push a channel above 1, so the clamp keeps it from wrapping round to a dark
// value.
std::uint16_t channel16(double c)
{
    return static_cast<std::uint16_t>(std::round(std::clamp(c, 0.0, 1.0) * 65535.0));
}

Pt makePt(double x, double y, double z, Col c, std::uint8_t cls)
{
    return Pt{x, y, z, channel16(c.r), channel16(c.g), channel16(c.b), cls};
}

// Each grid point moves up to 0.35 of a spacing along x and y, which hides the grid yet keeps
// neighbours in a row at least 0.3 apart. Height is taken at the moved spot, and colour sees the
// noisy z. The spacing must be positive or the loops never end.
void addSurface(PtList& pts, LessonRng& rng, double x0, double y0, double x1, double y1, double spacing,
                const HeightFn& height, const ColourFn& colour, std::uint8_t cls, double noiseSigma)
{
    for (double y = y0; y <= y1; y += spacing) {
        for (double x = x0; x <= x1; x += spacing) {
            const double jx = x + drawU(rng) * 0.7 * spacing - 0.35 * spacing;
            const double jy = y + drawU(rng) * 0.7 * spacing - 0.35 * spacing;
            const double h = height(jx, jy);
            const double z = h + drawN(rng, noiseSigma);
            pts.push_back(makePt(jx, jy, z, colour(jx, jy, z), cls));
        }
    }
}

void addPlate(PtList& pts, LessonRng& rng, double x0, double y0, double x1, double y1, double z, double spacing,
              Col colour, std::uint8_t cls, double jitter)
{
    // A jitter of 0.1 scales the colour by 0.95 to 1.05.
    addSurface(
        pts, rng, x0, y0, x1, y1, spacing, [z](double, double) { return z; },
        [&](double, double, double) { return colour * ((1 - jitter / 2) + drawU(rng) * jitter); }, cls, 0.015);
}

void addWall(PtList& pts, LessonRng& rng, double ax, double ay, double bx, double by, double z0, double z1,
             double spacing, Col colour, std::uint8_t cls)
{
    const double L = std::hypot(bx - ax, by - ay);
    // Also stops a NaN length; L divides the offsets below.
    if (!(L > 0)) return;
    const int n = std::max(2, int(L / spacing));
    const int m = std::max(2, int((z1 - z0) / spacing));
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j <= n; ++j) {
            const double s = (j + 0.7 * drawU(rng) - 0.35) / n;
            const double z = z0 + (i + 0.7 * drawU(rng) - 0.35) * (z1 - z0) / m;
            const double d = drawN(rng, 0.012);
            const Col c = colour * (0.92 + 0.14 * drawU(rng));
            // `d` shifts the point along the wall's horizontal unit normal, giving the surface
            // roughness without changing its length.
            const double x = ax + (bx - ax) * s + d * (by - ay) / L;
            const double y = ay + (by - ay) * s - d * (bx - ax) / L;
            pts.push_back(makePt(x, y, z, c, cls));
        }
    }
}

// The sides run anticlockwise when x0 < x1 and y0 < y1, and the box has no floor. The top needs
// that same order, since addSurface adds nothing for a reversed range.
void addBox(PtList& pts, LessonRng& rng, double x0, double y0, double x1, double y1, double z0, double z1,
            double spacing, Col colour, std::uint8_t cls)
{
    addWall(pts, rng, x0, y0, x1, y0, z0, z1, spacing, colour, cls);
    addWall(pts, rng, x1, y0, x1, y1, z0, z1, spacing, colour, cls);
    addWall(pts, rng, x1, y1, x0, y1, z0, z1, spacing, colour, cls);
    addWall(pts, rng, x0, y1, x0, y0, z0, z1, spacing, colour, cls);
    addPlate(pts, rng, x0, y0, x1, y1, z1, spacing, colour * 1.08, cls, 0.1);
}

void addCrown(PtList& pts, LessonRng& rng, double cx, double cy, double cz, double sigmaH, double sigmaV, int count,
              Col colour, std::uint8_t cls)
{
    for (int i = 0; i < count; ++i) {
        const Col c = colour * (0.8 + 0.4 * drawU(rng));
        const double z = cz + drawN(rng, sigmaV);
        const double y = cy + drawN(rng, sigmaH);
        const double x = cx + drawN(rng, sigmaH);
        pts.push_back(makePt(x, y, z, c, cls));
    }
}

void addTrunk(PtList& pts, LessonRng& rng, double cx, double cy, double z0, double z1, double radius, double spacing,
              Col colour, std::uint8_t cls)
{
    const double H = z1 - z0;
    const int m = std::max(3, int(H / spacing));
    const int n = std::max(6, int(2 * M_PI * radius / spacing));
    for (int i = 0; i <= m; ++i) {
        // Stops before n because angle n would repeat angle 0, while the rows include both ends.
        // Radius 0.2 at spacing 0.1 gives 12 points a ring.
        for (int j = 0; j < n; ++j) {
            const double angle = 0.4 * drawU(rng) - 0.2 + j * 2 * M_PI / n;
            const Col c = colour * (0.85 + 0.3 * drawU(rng));
            const double z = z0 + (i + 0.6 * drawU(rng) - 0.3) * H / m;
            pts.push_back(makePt(cx + radius * std::cos(angle), cy + radius * std::sin(angle), z, c, cls));
        }
    }
}

void addBlob(PtList& pts, LessonRng& rng, double x0, double y0, double z0, double x1, double y1, double z1, int count,
             Col colour, std::uint8_t cls)
{
    for (int i = 0; i < count; ++i) {
        const Col c = colour * (0.7 + 0.6 * drawU(rng));
        const double z = z0 + drawU(rng) * (z1 - z0);
        const double y = y0 + drawU(rng) * (y1 - y0);
        const double x = x0 + drawU(rng) * (x1 - x0);
        pts.push_back(makePt(x, y, z, c, cls));
    }
}

void addSphere(PtList& pts, LessonRng& rng, double cx, double cy, double cz, double radius, double spacing,
               Col colour, std::uint8_t cls, bool upperHalfOnly)
{
    const int attempts = std::max(64, int(4 * M_PI * radius * radius / (spacing * spacing)));
    for (int i = 0; i < attempts; ++i) {
        // Equal steps in height cut equal areas from a sphere, so a uniform t covers it evenly
        // without crowding the poles. With upperHalfOnly about half the attempts are thrown away,
        // keeping the density the same.
        const double t = 2 * drawU(rng) - 1;
        const double phi = 2 * M_PI * drawU(rng);
        const double z = cz + t * radius;
        if (upperHalfOnly && z < cz) continue;
        const Col c = colour * (0.9 + 0.2 * (0.5 * t + 0.5));
        const double w = radius * std::sqrt(1 - t * t);
        const double zz = z + drawN(rng, 0.01);
        const double y = cy + w * std::sin(phi) + drawN(rng, 0.01);
        const double x = cx + w * std::cos(phi) + drawN(rng, 0.01);
        pts.push_back(makePt(x, y, zz, c, cls));
    }
}

// The sloping face lies at y = c + (H - h) * k, meeting the crest plate at y = c and reaching c +
// H * k at the base; a vertical wall closes y = 0. The plate and wall colours are the face's base
// colour times 1.05 and 0.9.
void addDamBody(LessonRng& rng, PtList& pts, double W, double H, double c, double k)
{
    for (double h = 0; h <= H; h += 0.06) {
        for (double x = -W / 2; x <= W / 2; x += 0.06) {
            double g = 0.94 + 0.12 * drawU(rng);
            if (h < 0.35 * H) g *= 0.82;
            const Col col{0.62 * g, 0.61 * g, 0.58 * g};
            const double z = h + drawN(rng, 0.015);
            const double y = c + (H - h) * k + drawN(rng, 0.015);
            const double px = x + drawN(rng, 0.01);
            pts.push_back(makePt(px, y, z, col, 2));
        }
    }
    addPlate(pts, rng, -W / 2, 0, W / 2, c, H, 0.06, {0.651, 0.6405, 0.609}, 2, 0.1);
    addWall(pts, rng, -W / 2, 0, W / 2, 0, 0, H, 0.06, {0.558, 0.549, 0.522}, 2);
}

// The three weights add up to 1, so the height stays within a of zero. It draws nothing random, so
// other shapes can ask for the ground level at a spot.
double terrainHeight(double x, double y, double a)
{
    return a * (0.3 * std::sin(0.031 * x + 1.7) * std::sin(0.043 * y + 0.6) +
                0.55 * std::sin(0.11 * x) * std::cos(0.09 * y) + 0.15 * std::cos(0.23 * x + 0.19 * y));
}

// `hi` must differ from `lo`, as their difference is the divisor. Halfway up gives (0.52, 0.44,
// 0.28).
Col earthRamp(double z, double lo, double hi)
{
    const double t = std::clamp((z - lo) / (hi - lo), 0.0, 1.0);
    return {0.32 + 0.40 * t, 0.30 + 0.28 * t, 0.20 + 0.16 * t};
}

Col tinted(LessonRng& rng, Col base) { return base * (0.9 + 0.2 * drawU(rng)); }

void classColour(std::uint8_t cls, std::uint8_t rgb[3])
{
    static constexpr std::uint8_t table[19][3] = {
        {160, 160, 160}, {190, 190, 190}, {150, 100, 55}, {150, 200, 90}, {90, 175, 70},  {35, 120, 45},
        {220, 120, 70},  {235, 60, 200},  {150, 150, 150}, {55, 110, 230}, {180, 160, 120}, {90, 90, 100},
        {150, 150, 150}, {200, 120, 200}, {120, 120, 220}, {160, 100, 60}, {200, 200, 60}, {120, 200, 160},
        {230, 40, 40}};
    // Classes beyond the table get a plain grey instead of reading past its end.
    for (int k = 0; k < 3; ++k) rgb[k] = cls < 19 ? table[cls][k] : 150;
}

void colourByClass(PtList& pts)
{
    for (Pt& p : pts) {
        std::uint8_t c[3];
        classColour(p.cls, c);
        // 255 * 257 is 65535, so 8-bit values fill the 16-bit range exactly.
        p.r = std::uint16_t(c[0] * 257);
        p.g = std::uint16_t(c[1] * 257);
        p.b = std::uint16_t(c[2] * 257);
    }
}

PtList selectByClass(const PtList& pts, const std::function<bool(std::uint8_t)>& keep)
{
    PtList out;
    out.reserve(pts.size());
    for (const Pt& p : pts)
        if (keep(p.cls)) out.push_back(p);
    return out;
}

void addBushClump(PtList& pts, LessonRng& rng, double x, double y, double height, double sigma, int count,
                  std::uint8_t cls)
{
    const double g0 = terrainHeight(x, y, 0.5);
    for (int i = 0; i < count; ++i) {
        const double e = drawN(rng, 0.45 * height);
        const double f = 0.7 + 0.6 * drawU(rng);
        const double py = y + drawN(rng, sigma);
        // The folded normal value puts most points low, and the cap holds the rest at `height`.
        // Ground level is taken once, at the clump's centre.
        const double pz = std::min(g0 + height, g0 + std::fabs(e));
        const double px = x + drawN(rng, sigma);
        pts.push_back(makePt(px, py, pz, {0.2 * f, 0.42 * f, 0.16 * f}, cls));
    }
}

// `s` scales the size but not the 0.06 point spacing, so a larger vehicle gets more points. At s =
// 1 the body is 4.4 by 1.8 by 1.4, and the upper box starts exactly at its top and ends at 2.
void addVehicle(PtList& pts, LessonRng& rng, double x, double y, double s, Col colour)
{
    const double zb = 0.02 * std::sin(0.05 * x);
    addBox(pts, rng, x - 2.2 * s, y - 0.9 * s, x + 2.2 * s, y + 0.9 * s, zb, zb + 1.4 * s, 0.06, colour, 7);
    addBox(pts, rng, x - 1.1 * s, y - 0.85 * s, x + 0.9 * s, y + 0.85 * s, zb + 1.4 * s, zb + 2 * s, 0.06,
           colour * 0.8, 7);
}

}  // namespace zelt
