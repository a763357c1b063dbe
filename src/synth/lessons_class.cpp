// The twelve classification lessons (read, assign, correct, hide and delete by class).
#include "synth/lesson_scenes.h"

#include <cmath>

namespace zelt {
namespace {

// Passed as noiseSigma to the addSurface calls in these lessons, so ground, road and lake bed are
// equally rough.
constexpr double kSurfaceNoise = 0.015;

// The amplitude is captured by value, so the function outlives this call. Objects placed with
// terrainHeight must use the same amplitude as the scene's surface, or they float or sink.
HeightFn terrain(double a)
{
    return [a](double x, double y) { return terrainHeight(x, y, a); };
}

// Colour depends on z alone and takes no random draw, so changing lo or hi leaves the later points
// of the scene where they were.
ColourFn ramp(double lo, double hi)
{
    return [lo, hi](double, double, double z) { return earthRamp(z, lo, hi); };
}

// Changes the class and leaves the colour, so relabelled points still look as they did before.
void setClass(PtList& pts, std::uint8_t cls)
{
    for (Pt& p : pts) p.cls = cls;
}

// clean = keep + extra in class colours; dirty = keep + extra with extra's classes set to 1.
void withUnclassifiedExtra(PtList& keep, PtList extra, PtList& dirty, PtList& clean)
{
    // The copy has to come before keep is moved from below. Only clean is recoloured; dirty keeps
    // the colours the scene was built with.
    clean = keep;
    clean.insert(clean.end(), extra.begin(), extra.end());
    colourByClass(clean);
    // The clean cloud already holds its own copies, so this relabelling reaches dirty alone. Both
    // clouds list keep and then extra, so the same index is the same point in each.
    setClass(extra, 1);
    dirty = std::move(keep);
    dirty.insert(dirty.end(), extra.begin(), extra.end());
}

// Scatters crowns over a square centred on the origin: a span of 36 gives x and y in [-18, 18).
// The point count runs from nBase up to just below nBase + nRange, so 2000 and 3200 give
// 2000..5199. Draws are taken in the order x, y, n, sh; reordering them changes this and every
// later random point.
void trees(PtList& pts, LessonRng& rng, int count, double span, double nBase, double nRange, double sigmaBase,
           double sigmaRange, double amplitude, double lift, double sigmaV)
{
    for (int i = 0; i < count; ++i) {
        const double x = span * drawU(rng) - span / 2;
        const double y = span * drawU(rng) - span / 2;
        const int n = int(nRange * drawU(rng) + nBase);
        const double sh = sigmaBase + sigmaRange * drawU(rng);
        addCrown(pts, rng, x, y, terrainHeight(x, y, amplitude) + lift, sh, sigmaV, n, kLeafGreen, 5);
    }
}

}  // namespace

// Both clouds have the same points and classes; the clean one differs in its colours only.
void genC01(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addPlate(keep, rng, -10, -10, 10, 10, 0, 0.05, {0.45, 0.4, 0.33}, 2, 0.1);
    addBox(keep, rng, -6, -4, -1, 2, 0, 4, 0.055, kConcrete, 6);
    addCrown(keep, rng, 5, 5, 1.2, 1.1, 1.0, 26000, kLeafGreen, 5);
    addCrown(keep, rng, 5, -4, 0.9, 0.9, 0.8, 18000, kLeafGreen, 5);
    addBlob(keep, rng, -10, -10, 3, 10, 10, 7, 5000, kNoiseGrey, 7);
    clean = keep;
    colourByClass(clean);
    dirty = std::move(keep);
}

void genC02(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addSurface(keep, rng, -20, -20, 20, 20, 0.09, terrain(1.2), ramp(-1.2, 1.2), 2, kSurfaceNoise);
    addBox(keep, rng, -8, -6, 0, 0, 1.2, 4.6, 0.06, kConcrete, 6);
    // This colour is kConcrete times 0.9 (0.62 becomes 0.558), which sets the second building
    // slightly apart from the first.
    addBox(keep, rng, 6, 4, 12, 9, 1, 3.8, 0.06, {0.558, 0.549, 0.522}, 6);
    trees(keep, rng, 14, 36, 2000, 3200, 0.6, 0.8, 1.2, 1, 0.9);
    addBlob(keep, rng, -20, -20, 4, 20, 20, 9, 8000, kNoiseGrey, 7);
    // Keeps ground and buildings; the crowns (5) and the blob (7) stay in dirty alone, where their
    // classes remain correct.
    clean = selectByClass(keep, [](std::uint8_t c) { return c == 2 || c == 6; });
    colourByClass(clean);
    dirty = std::move(keep);
}

void genC03(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addPlate(keep, rng, -9, -9, 9, 9, 0, 0.045, {0.5, 0.47, 0.42}, 2, 0.1);
    addBox(keep, rng, -2.5, -2.5, 2.5, 2.5, 0, 3.5, 0.05, {0.55, 0.6, 0.68}, 6);
    clean = keep;
    colourByClass(clean);
    // Must follow the copy into clean, since it wipes the classes that form the answer.
    setClass(keep, 1);
    dirty = std::move(keep);
}

void genC04(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addSurface(keep, rng, -20, -20, 20, 20, 0.1, terrain(0.5), ramp(-0.5, 0.5), 2, kSurfaceNoise);
    for (int i = 0; i < 12; ++i) {
        // Here y is drawn before x, while the tree loop below draws x first. Swapping either pair
        // moves the plants and changes the scene for a given seed.
        const double y = 36 * drawU(rng) - 18;
        const double x = 36 * drawU(rng) - 18;
        addBushClump(keep, rng, x, y, 0.4, 0.9, 2600, 3);
    }
    for (int i = 0; i < 8; ++i) {
        const double y = 36 * drawU(rng) - 18;
        const double x = 36 * drawU(rng) - 18;
        addBushClump(keep, rng, x, y, 1.7, 0.8, 3600, 4);
    }
    for (int i = 0; i < 6; ++i) {
        const double x = 34 * drawU(rng) - 17;
        const double y = 34 * drawU(rng) - 17;
        // Trunk and crown share one ground height. The trunk ends at g + 3.2 and the crown is
        // centred at g + 4 with a vertical deviation of 0.9, so the two run into each other.
        const double g = terrainHeight(x, y, 0.5);
        addTrunk(keep, rng, x, y, g, g + 3.2, 0.12, 0.06, {0.4, 0.3, 0.2}, 5);
        addCrown(keep, rng, x, y, g + 4, 1.3, 0.9, 5200, kLeafGreen, 5);
    }
    clean = keep;
    colourByClass(clean);
    // Ground stays class 2, so only the three vegetation classes are left to assign.
    for (Pt& p : keep)
        if (p.cls >= 3 && p.cls <= 5) p.cls = 1;
    dirty = std::move(keep);
}

void genC05(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addSurface(keep, rng, -22, -22, 22, 22, 0.085, terrain(1.5), ramp(-1.5, 1.5), 2, kSurfaceNoise);
    clean = keep;
    colourByClass(clean);
    // Each patch is x0, y0, x1, y1 with inclusive edges. A ground point at (-10, -10) falls in the
    // first one and becomes class 5 in dirty, while clean keeps it as 2.
    const double patches[4][4] = {{-14, -14, -8, -8}, {4, -16, 12, -10}, {-6, 6, 2, 12}, {12, 12, 19, 18}};
    for (const auto& b : patches)
        for (Pt& p : keep)
            if (p.cls == 2 && p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3] && p.z >= -5 && p.z <= 5)
                p.cls = 5;
    dirty = std::move(keep);
}

void genC06(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addSurface(keep, rng, -24, -24, 24, 24, 0.1, terrain(0.8), ramp(-0.8, 0.8), 2, kSurfaceNoise);
    struct B {
        double rx, ry, x0, y0, x1, y1, h;
    };
    // rx, ry is the centre of the footprint: x from -18 to -8 gives -13. The ground height there
    // serves as the flat base of the whole box, so on a slope the box can start above or below the
    // terrain at its corners.
    const B buildings[4] = {{-13, -12, -18, -16, -8, -8, 5.2},
                            {11, -15, 6, -18, 16, -12, 3.6},
                            {-11, 10, -16, 6, -6, 14, 4.4},
                            {13, 13, 8, 8, 18, 18, 6}};
    for (const B& b : buildings) {
        const double g = terrainHeight(b.rx, b.ry, 0.8);
        addBox(keep, rng, b.x0, b.y0, b.x1, b.y1, g, g + b.h, 0.06, kConcrete, 6);
    }
    clean = keep;
    colourByClass(clean);
    for (Pt& p : keep)
        if (p.cls == 6) p.cls = 1;
    dirty = std::move(keep);
}

void genC07(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addSurface(keep, rng, -20, -20, 20, 20, 0.095, terrain(1), ramp(-1, 1), 2, kSurfaceNoise);
    addBox(keep, rng, -4, -3, 4, 3, 1, 4.2, 0.06, kConcrete, 6);
    for (int i = 0; i < 7; ++i) {
        // The order n, sh, z, y, x is part of the scene. Heights fall in [6, 12), above the
        // building's top at 4.2.
        const int n = int(2100 * drawU(rng) + 1500);
        const double sh = 0.5 + 0.7 * drawU(rng);
        const double z = 6 + 6 * drawU(rng);
        const double y = 32 * drawU(rng) - 16;
        const double x = 32 * drawU(rng) - 16;
        addCrown(clutter, rng, x, y, z, sh, 0.5, n, {0.35, 0.35, 0.4}, 7);
    }
    addBlob(clutter, rng, -20, -20, 3, 20, 20, 12, 12000, kNoiseGrey, 7);
    clean = keep;
    colourByClass(clean);
    // Clutter goes into dirty as class 1 instead of 7, and clean does not contain it at all.
    setClass(clutter, 1);
    dirty = std::move(keep);
    dirty.insert(dirty.end(), clutter.begin(), clutter.end());
}

void genC08(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, water;
    // The bed is cut off flat at -0.6, so deeper terrain becomes a level floor for the water to
    // cover.
    addSurface(keep, rng, -22, -22, 22, 22, 0.09,
               [](double x, double y) { return std::max(-0.6, terrainHeight(x, y, 1.6)); }, ramp(-0.6, 1.6), 2,
               kSurfaceNoise);
    for (double y0 = -22; y0 <= 22; y0 += 0.09) {
        for (double x0 = -22; x0 <= 22; x0 += 0.09) {
            // Tests the uncut terrain, as the clamped bed never goes below -0.6. Water lies at
            // -0.58, just 0.02 above the floor. Dry cells are skipped before any draw, so the
            // waterline also decides how many draws the loop uses.
            if (!(terrainHeight(x0, y0, 1.6) < -0.62)) continue;
            const double f = 0.9 + 0.2 * drawU(rng);
            const double z = -0.58 + drawN(rng, 0.004);
            const double y = y0 + 0.06 * drawU(rng) - 0.03;
            const double x = x0 + 0.06 * drawU(rng) - 0.03;
            water.push_back(makePt(x, y, z, {0.25 * f, 0.33 * f, 0.42 * f}, 9));
        }
    }
    withUnclassifiedExtra(keep, std::move(water), dirty, clean);
}

void genC09(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, network;
    addSurface(keep, rng, -50, -12, 50, 12, 0.12, terrain(0.9), ramp(-0.9, 0.9), 2, kSurfaceNoise);
    const Col steel{0.45, 0.42, 0.4};
    for (double xp : {-40.0, 0.0, 40.0}) {
        // One height at the tower's centre line serves all four legs and the plate, so the plate
        // at g + 14 meets the leg tops exactly.
        const double g = terrainHeight(xp, 0, 0.9);
        for (double dx : {-1.2, 1.2})
            for (double y : {-1.2, 1.2}) addTrunk(network, rng, xp + dx, y, g, g + 14, 0.1, 0.06, steel, 15);
        addPlate(network, rng, xp - 2.4, -1.6, xp + 2.4, 1.6, g + 14, 0.05, steel, 15, 0.06);
    }
    for (double yw : {-1.8, 0.0, 1.8}) {
        const double spans[2][2] = {{-40, 0}, {0, 40}};
        for (const auto& s : spans) {
            const double xa = s[0], xb = s[1];
            const double za = terrainHeight(xa, 0, 0.9) + 13.6, zb = terrainHeight(xb, 0, 0.9) + 13.6;
            for (double f = 0; f <= 1; f += 0.0011) {
                const double g = 0.9 + 0.2 * drawU(rng);
                // Straight line between the wire ends minus a parabolic sag, which is zero at both
                // ends and largest at f = 0.5: 6.4 * 0.25 = 1.6. With both ends at 14 the middle
                // hangs at 12.4.
                const double z = za + (zb - za) * f - 6.4 * f * (1 - f) + drawN(rng, 0.012);
                const double y = yw + drawN(rng, 0.01);
                const double x = xa + (xb - xa) * f + drawN(rng, 0.01);
                network.push_back(makePt(x, y, z, {0.35 * g, 0.35 * g, 0.42 * g}, 14));
            }
        }
    }
    withUnclassifiedExtra(keep, std::move(network), dirty, clean);
}

void genC10(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, extra;
    // Ground, road, rails and sleepers follow this one wave; the loops below repeat its formula,
    // so a change here must be made there too.
    const HeightFn flat = [](double x, double) { return 0.03 * std::sin(0.06 * x); };
    addSurface(keep, rng, -50, -16, 50, 16, 0.11, flat, ramp(-0.1, 0.4), 2, kSurfaceNoise);
    addSurface(extra, rng, -50, -7, 50, -1, 0.085, flat,
               [&rng](double, double, double) { return tinted(rng, {0.28, 0.28, 0.3}); }, 11, kSurfaceNoise);
    // The rails lie 1.435 apart and 0.18 above the ground wave, which puts them 0.1 above the
    // plates laid across below them at 0.08.
    for (double yr : {3.0, 4.435}) {
        for (double x = -50; x <= 50; x += 0.02) {
            const double f = 0.85 + 0.3 * drawU(rng);
            const double z = 0.03 * std::sin(0.06 * x) + 0.18 + drawN(rng, 0.006);
            const double y = yr + drawN(rng, 0.008);
            extra.push_back(makePt(x, y, z, {0.5 * f, 0.45 * f, 0.4 * f}, 10));
        }
    }
    for (double a = -50; a <= 50; a += 0.6)
        addPlate(extra, rng, a, 2.5, a + 0.24, 4.95, 0.03 * std::sin(0.06 * a) + 0.08, 0.05, {0.35, 0.28, 0.22}, 10,
                 0.08);
    withUnclassifiedExtra(keep, std::move(extra), dirty, clean);
}

void genC11(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addSurface(keep, rng, -22, -22, 22, 22, 0.09, terrain(1.3), ramp(-1.3, 1.3), 2, kSurfaceNoise);
    addBox(keep, rng, -10, -8, 0, -2, 1.2, 5.4, 0.06, kConcrete, 6);
    addBox(keep, rng, 4, 4, 14, 12, 1, 4.2, 0.06, {0.5704, 0.5612, 0.5336}, 6);
    trees(clutter, rng, 16, 38, 1800, 2800, 0.6, 0.9, 1.3, 0.9, 0.8);
    addBlob(clutter, rng, -22, -22, 4, 22, 22, 11, 14000, kNoiseGrey, 7);
    // Neither cloud is recoloured or relabelled: clutter keeps classes 5 and 7 in dirty, so it can
    // be picked out by class, and clean simply lacks it.
    clean = keep;
    dirty = std::move(keep);
    dirty.insert(dirty.end(), clutter.begin(), clutter.end());
}

void genC12(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addSurface(keep, rng, -24, -24, 24, 24, 0.09, terrain(1.1), ramp(-1.1, 1.1), 2, kSurfaceNoise);
    addBox(keep, rng, -14, -12, -4, -4, 1, 5, 0.06, kConcrete, 6);
    addBox(keep, rng, 6, 6, 16, 14, 1.2, 4.6, 0.06, {0.558, 0.549, 0.522}, 6);
    trees(keep, rng, 10, 40, 1800, 2200, 0.6, 0.6, 1.1, 0.9, 0.7);
    addBlob(clutter, rng, -24, -24, 5, 24, 24, 12, 9000, kNoiseGrey, 7);
    // The answer is fixed here, before the three labelling errors below are put into keep and
    // clutter.
    clean = keep;
    clean.insert(clean.end(), clutter.begin(), clutter.end());
    colourByClass(clean);
    // The rectangle is the second box's footprint, so that building turns into class 5 while the
    // first keeps 6. The next loop turns a patch of ground into class 6; the two areas do not
    // overlap, so their order is free.
    for (Pt& p : keep)
        if (p.cls == 6 && p.x >= 6 && p.x <= 16 && p.y >= 6 && p.y <= 14) p.cls = 5;
    for (Pt& p : keep)
        if (p.cls == 2 && p.x >= -20 && p.x <= -10 && p.y >= 10 && p.y <= 18 && p.z >= -5 && p.z <= 5) p.cls = 6;
    setClass(clutter, 1);
    dirty = std::move(keep);
    dirty.insert(dirty.end(), clutter.begin(), clutter.end());
}

}  // namespace zelt
