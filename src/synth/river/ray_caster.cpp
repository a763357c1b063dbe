/*
 * Holds the surface table and decides what a ray gives back once it meets the ground or water.
 * RayCaster::cast finds the crossing and passes its distance to groundResponse, which fills the
 * hit from the cell's surface, low cover and slope, calling lowVegetation when plants answer
 * first. Outcomes are drawn from the caller's rng, so the number and order of draws are part of
 * the result. A false return means that no echo comes back.
 */
#include "synth/river/ray_caster.h"

#include "synth/river/bvh.h"
#include "synth/river/noise.h"
#include "synth/river/scene.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {
namespace {

constexpr double kDeg = M_PI / 180;

std::uint8_t kindOf(HitKind k) { return std::uint8_t(k); }

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kLowCoverPalette[7] = {{86, 128, 56}, {118, 138, 70}, {74, 132, 52}, {130, 140, 82},
                                     {112, 128, 62}, {70, 110, 50},  {104, 126, 60}};

void setColour(Hit& h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    h.r = r;
    h.g = g;
    h.b = b;
}

}  // namespace

// The row position is the surface number. Code relies on fixed positions, such as 1 as the
// fallback, 18 for the bed, 19 for floating plants and 40 for water, so new rows belong at the
// end. After the colour come reflectance, class and variation.
const SurfaceKind surfaceKinds[kSurfaceKindCount] = {
    {"grass", 92, 126, 58, 0.55f, 2, 0.5f},          {"pasture", 134, 140, 80, 0.5f, 2, 0.6f},
    {"soil", 150, 98, 66, 0.3f, 2, 0.5f},            {"sand", 206, 188, 144, 0.45f, 2, 0.3f},
    {"gravel", 152, 147, 138, 0.35f, 2, 0.5f},       {"rock", 122, 118, 110, 0.3f, 2, 0.6f},
    {"mud", 104, 86, 64, 0.18f, 2, 0.4f},            {"asphalt", 60, 60, 64, 0.11f, 11, 0.25f},
    {"asphalt_old", 96, 94, 92, 0.17f, 11, 0.45f},   {"sidewalk", 170, 167, 160, 0.38f, 2, 0.35f},
    {"kerb", 188, 186, 178, 0.42f, 2, 0.2f},         {"dirt_road", 172, 130, 92, 0.32f, 11, 0.5f},
    {"plowed", 126, 84, 58, 0.25f, 2, 0.4f},         {"paint_white", 236, 236, 230, 0.85f, 11, 0.1f},
    {"paint_yellow", 232, 190, 44, 0.7f, 11, 0.1f},  {"paving", 150, 140, 128, 0.33f, 2, 0.4f},
    {"court", 58, 112, 150, 0.3f, 2, 0.15f},         {"litter", 98, 86, 60, 0.3f, 2, 0.6f},
    {"river_bed", 112, 98, 72, 0.15f, 2, 0.4f},      {"floating_plants", 72, 132, 52, 0.5f, 3, 0.5f},
    {"concrete", 174, 172, 166, 0.4f, 2, 0.3f},      {"roof_tile", 178, 98, 68, 0.32f, 6, 0.35f},
    {"roof_metal", 172, 178, 184, 0.5f, 6, 0.15f},   {"roof_fibro", 142, 140, 134, 0.3f, 6, 0.3f},
    {"roof_slab", 162, 160, 152, 0.35f, 6, 0.3f},    {"wall", 224, 216, 198, 0.5f, 6, 0.15f},
    {"tank", 40, 92, 192, 0.25f, 6, 0.05f},          {"solar", 30, 36, 62, 0.08f, 6, 0.05f},
    {"bridge", 152, 152, 150, 0.36f, 17, 0.25f},     {"bridge_road", 68, 68, 72, 0.13f, 17, 0.25f},
    {"metal", 150, 154, 160, 0.5f, 1, 0.1f},         {"car", 200, 200, 200, 0.4f, 1, 0.05f},
    {"pole", 162, 162, 156, 0.4f, 15, 0.1f},         {"wire", 60, 60, 60, 0.3f, 14, 0.0f},
    {"tower", 142, 146, 152, 0.45f, 15, 0.1f},       {"fence", 202, 198, 188, 0.45f, 1, 0.2f},
    {"trunk", 94, 74, 54, 0.35f, 5, 0.3f},           {"leaf", 60, 110, 50, 0.5f, 5, 0.3f},
    {"cow", 96, 66, 46, 0.3f, 1, 0.1f},              {"boat", 222, 222, 226, 0.5f, 1, 0.05f},
    {"water", 112, 96, 66, 0.03f, 9, 0.2f},          {"wood_deck", 140, 112, 82, 0.35f, 1, 0.3f},
    {"pitch_line", 236, 236, 230, 0.85f, 2, 0.1f},
};

// Keeps pointers to the scene and hierarchy, which must outlive the caster.
RayCaster::RayCaster(const Scene& s, const Bvh& b, double sunAzimuthDeg, double sunElevationDeg)
    : scene(&s), bvh(&b), blockSize(s.blockCells * s.cell), seed(int(s.params.seed))
{
    // Azimuth runs from +y towards +x: 0 points along y and 90 along x. Elevation is held at 8
    // degrees or more, so sunZ stays above zero.
    const double A = sunAzimuthDeg * kDeg, E = std::clamp(sunElevationDeg, 8.0, 89.0) * kDeg;
    sunX = std::sin(A) * std::cos(E);
    sunY = std::cos(A) * std::cos(E);
    sunZ = std::sin(E);
}

// Moves the hit back up the ray from ground distance t. The square root favours the plant tops:
// with H = 1, a draw of 0.25 and a ray straight down, the hit lies 0.625 before the ground. The
// 0.2 limit keeps slanted rays from moving too far. Surface and strength are not set here, so the
// caller must have done so.
void RayCaster::lowVegetation(double H, double t, double dz, int s, Rng& rng, Hit& hit) const
{
    const double u = rng.uniform();
    hit.range = t - (0.25 + 0.75 * std::sqrt(u)) * H / std::max(-dz, 0.2);
    hit.kind = kindOf(HitKind::lowVegetation);
    const Params& p = scene->params;
    // The class follows the full plant height, not the height of the hit within the plant.
    hit.cls = H < 0.1 ? 2 : H < p.vegLowMax ? 3 : H < p.vegMedMax ? 4 : 5;
    int c = 6;
    switch (s) {
    case 0: c = 0; break;
    case 1: c = 1; break;
    case 2: c = H > 2.4 ? 3 : 2; break;
    case 3: c = 3; break;
    case 6: c = 4; break;
    case 17: c = 5; break;
    case 19: c = 2; break;
    default: break;
    }
    setColour(hit, kLowCoverPalette[c].r, kLowCoverPalette[c].g, kLowCoverPalette[c].b);
    hit.reflectance = 0.5f;
    hit.incidence = float(0.5 + 0.5 * rng.uniform());
    hit.variation = 0.5f;
    hit.shade = float(0.8 + 0.2 * rng.uniform());
}

bool RayCaster::groundResponse(double ox, double oy, double oz, double dx, double dy, double dz, double t,
                               bool onWater, int, Rng& rng, bool vertical, Hit& hit) const
{
    const Scene& sc = *scene;
    const double x = ox + t * dx, y = oy + t * dy;
    const std::uint64_t node = sc.cellIndex(x, y);
    int s = sc.surfaceKind[node];
    if (s >= kSurfaceKindCount) s = 1;
    // Heights are stored in steps of 0.02, so 50 means 1.0; a density of 255 means 1.
    const double H = sc.lowCoverHeight[node] * 0.02;
    const double D = sc.lowCoverDensity[node] / 255.0;
    hit.range = t;
    hit.surface = std::uint8_t(s);
    hit.strength = 1;
    if (onWater) {
        const double bed = sc.groundHeight(x, y);
        // Floating plants always answer, with at least 0.12 of height even where no cover is
        // stored, and their class is then forced to 3.
        if (s == 19) {
            lowVegetation(std::max(H, 0.12), t, dz, s, rng, hit);
            hit.cls = 3;
            return true;
        }
        // Where H is 0 the random draw is skipped, so swapping the two conditions would shift all
        // later draws.
        if (H > 0 && D > rng.uniform()) {
            lowVegetation(H, t, dz, s, rng, hit);
            return true;
        }
        hit.kind = kindOf(HitKind::water);
        hit.cls = 9;
        hit.surface = 40;
        setColour(hit, 112, 96, 66);
        hit.variation = 0.2f;
        hit.incidence = 1;
        hit.shade = 1;
        if (vertical) {
            hit.reflectance = 0.05f;
            return true;
        }
        const double R = 1.6 * kDeg;
        const double g1 = rng.gauss(), g2 = rng.gauss();
        // The ray's tilt from the vertical on each axis, plus random wave slope, decides the
        // chance of a bright mirror return. A tilt of 3 degrees in total gives 0.85 / e, about
        // 0.31; 6 degrees gives under 0.02.
        const double a = std::atan2(dx, -dz) + R * g1, b = std::atan2(dy, -dz) + R * g2;
        const double q = std::hypot(a, b) / (3 * kDeg);
        if (rng.uniform() < 0.85 * std::exp(-q * q)) {
            hit.reflectance = 0.45f;
            return true;
        }
        const double w = (oz + t * dz) - bed;
        // Tried only when the mirror draw failed. The chance of seeing the bed fades quickly with
        // depth: 0.2 at 0.12 deep, and none from 0.5 on.
        if (w < 0.5 && rng.uniform() < 0.55 * std::exp(-w / 0.12)) {
            hit.kind = kindOf(HitKind::ground);
            hit.cls = 2;
            hit.surface = 18;
            hit.range = t + 1.15 * w / std::max(-dz, 0.2);
            setColour(hit, 112, 98, 72);
            hit.variation = 0.4f;
            hit.reflectance = 0.08f;
            hit.incidence = 1;
            hit.shade = 0.8f;
            return true;
        }
        if (rng.uniform() < 0.012) {
            hit.reflectance = 0.07f;
            return true;
        }
        return false;
    }
    if (H > 0) {
        const double u = rng.uniform();
        const double n = valueNoise(x / 0.6, y / 0.6, std::uint32_t(seed) + 951);
        // Noise varies the cover by patches about 0.6 wide, so gaps cluster instead of being
        // scattered evenly.
        if (u < (0.75 + 0.25 * n) * D) {
            lowVegetation(H, t, dz, s, rng, hit);
            return true;
        }
    }
    const SurfaceKind& row = surfaceKinds[s];
    hit.kind = kindOf(HitKind::ground);
    hit.cls = std::uint8_t(row.cls);
    setColour(hit, row.r, row.g, row.b);
    hit.reflectance = row.reflectance;
    hit.variation = row.variation;
    // Staying one node inside the border gives both neighbours for the slope; the min in h covers
    // grids too small for that.
    const int i = std::clamp(int(x / sc.cell), 1, std::max(sc.nx - 2, 1));
    const int j = std::clamp(int(y / sc.cell), 1, std::max(sc.ny - 2, 1));
    auto h = [&](int a, int b) { return sc.ground[sc.node(std::min(a, sc.nx - 1), std::min(b, sc.ny - 1))]; };
    const double gx = -(h(i + 1, j) - h(i - 1, j)) / (2 * sc.cell);
    const double gy = -(h(i, j + 1) - h(i, j - 1)) / (2 * sc.cell);
    const double len = std::sqrt(gx * gx + gy * gy + 1);
    const double nx = gx / len, ny = gy / len, nz = 1 / len;
    hit.incidence = float(std::max(-(nx * dx + ny * dy + nz * dz), 0.15));
    // Dividing by sunZ makes flat ground come out at 1 when sunZ is at least 0.2, and slopes
    // facing the sun come out brighter. The 0.2 limits that gain when the sun is low.
    hit.shade = float(0.55 + 0.45 * std::max(nx * sunX + ny * sunY + nz * sunZ, 0.0) / std::max(sunZ, 0.2));
    return true;
}

}  // namespace zelt::synth::river
