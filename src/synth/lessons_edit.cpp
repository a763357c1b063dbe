// The twelve point-editing lessons (crop, section, select, delete).
#include "synth/lesson_scenes.h"

#include <cmath>

namespace zelt {
namespace {

// Shared noiseSigma for the addSurface calls of these lessons.
constexpr double kSurfaceNoise = 0.015;

// Dirty is keep followed by clutter, and clean is keep alone, so clean equals the leading points
// of dirty in the same order. Dirty must be filled first, because the last line moves keep away.
void removed(PtList& keep, const PtList& clutter, PtList& dirty, PtList& clean)
{
    dirty = keep;
    dirty.insert(dirty.end(), clutter.begin(), clutter.end());
    clean = std::move(keep);
}

template <class Test>
void isolated(PtList& keep, PtList& dirty, PtList& clean, Test test)
{
    // Points are appended, so clean has to be empty on entry. The test has to run before keep is
    // moved into dirty.
    for (const Pt& p : keep)
        if (test(p)) clean.push_back(p);
    dirty = std::move(keep);
}

HeightFn terrain(double a)
{
    return [a](double x, double y) { return terrainHeight(x, y, a); };
}

ColourFn ramp(double lo, double hi)
{
    return [lo, hi](double, double, double z) { return earthRamp(z, lo, hi); };
}

// Holds the engine by reference, so each colour asked for takes one draw from the scene's own
// sequence. The returned function must not outlive rng. Replacing it with ramp, which draws
// nothing, would shift every later random point.
ColourFn tint(LessonRng& rng, Col base)
{
    return [&rng, base](double, double, double) { return tinted(rng, base); };
}

}  // namespace

void gen01(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addPlate(keep, rng, -6, -6, 6, 6, 0, 0.035, {0.45, 0.48, 0.55}, 2, 0.1);
    // Centre height and radius are both 3, so the sphere just touches the plate at z = 0.
    addSphere(keep, rng, 0, 0, 3, 3, 0.042, {0.85, 0.45, 0.15}, 2, false);
    // The four blobs form a ring around the square of ±7.5 without overlapping. The plate ends at
    // ±6, which leaves a gap of 1.5 in which a crop box can cut.
    addBlob(clutter, rng, -15, -15, 0, -7.5, 15, 10, 14000, kNoiseGrey, 7);
    addBlob(clutter, rng, 7.5, -15, 0, 15, 15, 10, 14000, kNoiseGrey, 7);
    addBlob(clutter, rng, -7.5, -15, 0, 7.5, -7.5, 10, 9000, kNoiseGrey, 7);
    addBlob(clutter, rng, -7.5, 7.5, 0, 7.5, 15, 10, 9000, kNoiseGrey, 7);
    removed(keep, clutter, dirty, clean);
}

void gen02(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addSurface(keep, rng, -30, -30, 30, 30, 0.115, terrain(2.2), ramp(-2.2, 2.2), 2, kSurfaceNoise);
    // A winding path: each step drops four points within 1.6 of the curve y = 8 sin(0.06 a). They
    // sit 0.05 above the terrain at their own x and y, so the path follows the ground across its
    // width.
    for (double a = -30; a <= 30; a += 0.09) {
        for (int k = 0; k < 4; ++k) {
            const double x = a + 3.2 * drawU(rng) - 1.6;
            const double y = 8 * std::sin(0.06 * a) + 3.2 * drawU(rng) - 1.6;
            const double f = 0.9 + 0.2 * drawU(rng);
            keep.push_back(makePt(x, y, terrainHeight(x, y, 2.2) + 0.05, {0.52 * f, 0.50 * f, 0.46 * f}, 2));
        }
    }
    for (int i = 0; i < 60000; ++i) {
        const double x = 90 * drawU(rng) - 45;
        const double y = 90 * drawU(rng) - 45;
        // The inner square is left free with a margin of 1 around the ±30 surface. Rejected points
        // still count towards the 60000 passes, so the clutter ends up well below that number.
        if (std::fabs(x) < 31 && std::fabs(y) < 31) continue;
        // Thins the clutter outwards. At a distance of 31 the left side is about 0.38 and at 45 it
        // is 0.55, so the share dropped grows from 38 to 55 percent. The draw is made only for
        // points that passed the square test.
        if (0.55 * std::max(std::fabs(x), std::fabs(y)) / 45 > drawU(rng)) continue;
        const double f = 0.7 + 0.5 * drawU(rng);
        const double z = terrainHeight(x, y, 2.2) + drawN(rng, 0.35) + 0.1;
        clutter.push_back(makePt(x, y, z, {0.45 * f, 0.42 * f, 0.38 * f}, 7));
    }
    removed(keep, clutter, dirty, clean);
}

void gen03(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addPlate(keep, rng, -20, -20, 20, 20, 0, 0.11, {0.4, 0.37, 0.3}, 2, 0.1);
    addBox(keep, rng, -10, -4, 10, 4, 0, 6, 0.06, kConcrete, 6);
    // Shares the edge y = 4 with the first box, which makes the building L-shaped.
    addBox(keep, rng, 2, 4, 10, 16, 0, 6, 0.06, kConcrete, 6);
    addBox(clutter, rng, -16, 8, -10, 10.5, 0, 2.6, 0.07, {0.15, 0.35, 0.55}, 7);
    addCrown(clutter, rng, -14, -12, 0.8, 2.2, 0.7, 16000, {0.38, 0.33, 0.26}, 7);
    addCrown(clutter, rng, 15, -10, 0.7, 1.8, 0.6, 12000, {0.38, 0.33, 0.26}, 7);
    addBlob(clutter, rng, 12, 6, 0, 17, 12, 4.5, 9000, {0.6, 0.55, 0.45}, 7);
    removed(keep, clutter, dirty, clean);
}

void gen04(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    const double levels[3] = {0, 4, 8};
    const Col colours[3] = {{0.75, 0.3, 0.25}, {0.3, 0.65, 0.35}, {0.3, 0.45, 0.75}};
    for (int l = 0; l < 3; ++l) {
        // Each layer is a plate at a + 1 with four walls below it, so the layers fill 0..1, 4..5
        // and 8..9 with empty gaps of 3 between them.
        const double a = levels[l];
        const Col c = colours[l];
        addPlate(keep, rng, -10, -10, 10, 10, a + 1, 0.055, c, 2, 0.1);
        addWall(keep, rng, -10, -10, 10, -10, a, a + 1, 0.055, c, 2);
        addWall(keep, rng, 10, -10, 10, 10, a, a + 1, 0.055, c, 2);
        addWall(keep, rng, 10, 10, -10, 10, a, a + 1, 0.055, c, 2);
        addWall(keep, rng, -10, 10, -10, -10, a, a + 1, 0.055, c, 2);
    }
    for (double x : {-9.0, 9.0})
        for (double y : {-9.0, 9.0}) addTrunk(keep, rng, x, y, 0, 9, 0.4, 0.06, {0.55, 0.55, 0.6}, 2);
    // The limits lie in the gaps on either side of the middle layer. Clean gets that whole layer
    // and the pieces of the four columns between 3.5 and 5.5.
    isolated(keep, dirty, clean, [](const Pt& p) { return p.z >= 3.5 && p.z <= 5.5; });
}

void gen05(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    addPlate(keep, rng, -8, -5, 8, 5, 0, 0.06, {0.5, 0.48, 0.45}, 6, 0.1);
    addPlate(keep, rng, -8, -5, 8, 5, 3.2, 0.06, {0.55, 0.53, 0.5}, 6, 0.1);
    addPlate(keep, rng, -8, -5, 8, 5, 6.4, 0.06, {0.5, 0.35, 0.3}, 6, 0.1);
    // Each storey's walls run from its floor to the next plate: 0 to 3.2, then 3.2 to 6.4.
    for (double c : {0.0, 3.2}) {
        addWall(keep, rng, -8, -5, 8, -5, c, c + 3.2, 0.06, kConcrete, 6);
        addWall(keep, rng, 8, -5, 8, 5, c, c + 3.2, 0.06, kConcrete, 6);
        addWall(keep, rng, 8, 5, -8, 5, c, c + 3.2, 0.06, kConcrete, 6);
        addWall(keep, rng, -8, 5, -8, -5, c, c + 3.2, 0.06, kConcrete, 6);
    }
    addBox(keep, rng, -6, -3, -3, -1, 0, 0.8, 0.06, {0.5, 0.3, 0.15}, 6);
    addBox(keep, rng, 2, 1, 5, 3.4, 0, 1.1, 0.06, {0.25, 0.4, 0.5}, 6);
    addBox(keep, rng, -5, 1, -2, 3.5, 3.2, 4.1, 0.06, {0.45, 0.42, 0.2}, 6);
    addBox(keep, rng, 3, -3.6, 6, -1.4, 3.2, 4.3, 0.06, {0.3, 0.45, 0.3}, 6);
    // Cuts 0.2 below the upper floor, which leaves the lower storey open from above with its two
    // boxes, whose tops are at 0.8 and 1.1.
    isolated(keep, dirty, clean, [](const Pt& p) { return p.z < 3; });
}

void gen06(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep;
    // addDamBody takes the engine before the point list, the reverse of the other primitives.
    addDamBody(rng, keep, 30, 15, 4, 0.75);
    addSurface(keep, rng, -15, 15.25, 15, 27.25, 0.09, [](double, double) { return 0.0; },
               tint(rng, {0.45, 0.43, 0.38}), 2, kSurfaceNoise);
    // Distance to the sloping plane y + 0.75 z = 15.25; dividing by 1.25, the length of (1, 0.75),
    // makes it a true distance. The offset is crest width plus slope times height, 4 + 0.75 * 15,
    // so it must change with the dam's numbers. At z = 0, y = 15.7 gives 0.36 and is kept, while y
    // = 16 gives 0.6 and is dropped.
    isolated(keep, dirty, clean, [](const Pt& p) { return std::fabs(p.y + 0.75 * p.z - 15.25) / 1.25 <= 0.45; });
}

void gen07(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addPlate(keep, rng, -8, -8, 8, 8, 0, 0.045, {0.42, 0.45, 0.5}, 2, 0.1);
    const double caps[5][2] = {{-5, -4}, {-2.5, 3}, {0, -1}, {2.5, 4}, {5, -3}};
    const Col colours[5] = {{0.85, 0.4, 0.2}, {0.25, 0.6, 0.8}, {0.35, 0.7, 0.3}, {0.85, 0.75, 0.25}, {0.6, 0.4, 0.75}};
    // Centre height equals the radius, and only the upper halves are built, so the caps start 1.2
    // above the plate.
    for (int i = 0; i < 5; ++i) addSphere(keep, rng, caps[i][0], caps[i][1], 1.2, 1.2, 0.05, colours[i], 2, true);
    addCrown(clutter, rng, 3.5, 0.5, 2.6, 0.8, 0.8, 26000, {0.95, 0.15, 0.85}, 7);
    // These bounds clear the caps around them: the one at (2.5, 4) begins at y = 2.8, and the blob
    // ends at y = 2.
    addBlob(clutter, rng, 2, -1, 1.2, 5, 2, 4.2, 6000, {0.95, 0.15, 0.85}, 7);
    removed(keep, clutter, dirty, clean);
}

void gen08(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addSurface(keep, rng, -30, -30, 30, 30, 0.115, terrain(1.8), ramp(-1.8, 1.8), 2, kSurfaceNoise);
    for (int i = 0; i < 25; ++i) {
        const double x = 52 * drawU(rng) - 26;
        const double y = 52 * drawU(rng) - 26;
        const double w = 0.8 + 1.2 * drawU(rng);
        const double h = 0.5 + 1.5 * drawU(rng);
        // Size, height and point count are linked: a width of 1 gives a spread of 0.5 and 2200
        // points, and the centre is lifted by half the height. Wider bushes get more points, so
        // they do not thin out as fast.
        addCrown(clutter, rng, x, y, terrainHeight(x, y, 1.8) + 0.5 * h, 0.5 * w, 0.45 * h, int(2200 * w), kLeafGreen,
                 5);
    }
    removed(keep, clutter, dirty, clean);
}

void gen09(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    const HeightFn road = [](double x, double) { return 0.02 * std::sin(0.05 * x); };
    // The road covers y from -3.5 to 3.5, and the two coarser shoulders continue from those edges
    // out to 6 on either side.
    addSurface(keep, rng, -60, -3.5, 60, 3.5, 0.1, road, tint(rng, {0.28, 0.28, 0.3}), 2, kSurfaceNoise);
    addSurface(keep, rng, -60, -6, 60, -3.5, 0.13, road, tint(rng, {0.45, 0.4, 0.32}), 2, kSurfaceNoise);
    addSurface(keep, rng, -60, 3.5, 60, 6, 0.13, road, tint(rng, {0.45, 0.4, 0.32}), 2, kSurfaceNoise);
    // Dashes of 3 with gaps of 3. The strict < stops at b = 54, as a dash starting at 60 would lie
    // past the road's end. Each is flat at the height of its start, raised by 0.012 to show above
    // the road.
    for (double b = -60; b < 60; b += 6)
        addPlate(keep, rng, b, -0.12, b + 3, 0.12, 0.02 * std::sin(0.05 * b) + 0.012, 0.05, {0.9, 0.9, 0.88}, 2, 0.04);
    addTrunk(keep, rng, 20, 5.2, 0, 3, 0.08, 0.05, {0.5, 0.5, 0.55}, 2);
    // The panel is centred on the post at x = 20 and starts at its top, z = 3. Both belong to
    // keep, so they must survive the clean-up.
    addWall(keep, rng, 19.2, 5.2, 20.8, 5.2, 3, 4, 0.04, {0.15, 0.5, 0.2}, 6);
    addVehicle(clutter, rng, -30, -4.8, 1, {0.7, 0.15, 0.12});
    addVehicle(clutter, rng, -10, 4.9, 1, {0.2, 0.3, 0.6});
    addVehicle(clutter, rng, 5, -4.9, 1, {0.75, 0.72, 0.7});
    addVehicle(clutter, rng, 35, -4.7, 1.35, {0.85, 0.8, 0.3});
    removed(keep, clutter, dirty, clean);
}

void gen10(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    const Col bases[2] = {{0.2, 0.6, 0.9}, {0.9, 0.55, 0.15}};
    for (int k = 0; k < 2; ++k) {
        // The limit is 8 pi, four full turns; h then climbs 4 per turn and reaches 16. The second
        // strand is the first turned by half a circle.
        for (double t = 0; t <= 25.132741228718345; t += 0.0016) {
            const double angle = t + k * M_PI;
            const double h = t * 2 / M_PI;
            const double e = drawU(rng) - 0.5;
            // Brightness rises from 0.8 at the bottom to 1.1 at the top. The largest channel, 0.9,
            // ends near 0.99, so no colour is clamped.
            const Col c = bases[k] * (0.8 + 0.3 * h / 16);
            const double z = h + drawN(rng, 0.02);
            // The offset e in [-0.5, 0.5) runs along the circle's tangent, not outwards, so the
            // radius stays near 5: at e = 0.5 it is about 5.02 before noise.
            const double y = 5 * std::sin(angle) + e * std::cos(angle) + drawN(rng, 0.02);
            const double x = 5 * std::cos(angle) - e * std::sin(angle) + drawN(rng, 0.02);
            keep.push_back(makePt(x, y, z, c, 2));
        }
    }
    // The noise box encloses both strands, so clutter also lies between and on them and no single
    // crop box can separate it.
    addBlob(clutter, rng, -6.5, -6.5, 0, 6.5, 6.5, 16, 42000, kNoiseGrey, 7);
    removed(keep, clutter, dirty, clean);
}

void gen11(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addSurface(keep, rng, -30, -30, 30, 30, 0.115, terrain(1.5), ramp(-1.5, 1.5), 2, kSurfaceNoise);
    for (double a = -28; a <= 28; a += 4) {
        // Each post stands on the terrain at its own x, so the row of tops follows the ground.
        const double g = terrainHeight(a, -20, 1.5);
        addTrunk(keep, rng, a, -20, g, g + 1.8, 0.06, 0.045, {0.45, 0.38, 0.3}, 2);
    }
    for (int i = 0; i < 10; ++i) {
        const double x = 48 * drawU(rng) - 24;
        const double y = 48 * drawU(rng) - 24;
        const int n = int(3000 * drawU(rng) + 1200);
        const double sv = 0.3 + 0.6 * drawU(rng);
        const double sh = 0.4 + 1.0 * drawU(rng);
        const double z = 6 + 8 * drawU(rng);
        addCrown(clutter, rng, x, y, z, sh, sv, n, {0.35, 0.35, 0.4}, 7);
    }
    // About 25000 points form a thin upright curtain near y = 5, with x running from -20 to 20 and
    // z spread at random over 2 to 9.
    for (double b = 0; b <= 1; b += 0.00004) {
        const double z = 2 + 7 * drawU(rng);
        const double y = 5 + drawN(rng, 0.05);
        const double x = 40 * b - 20 + drawN(rng, 0.05);
        clutter.push_back(makePt(x, y, z, {0.44, 0.44, 0.44}, 7));
    }
    removed(keep, clutter, dirty, clean);
}

void gen12(LessonRng& rng, PtList& dirty, PtList& clean)
{
    PtList keep, clutter;
    addDamBody(rng, keep, 36, 15, 4, 0.75);
    // Ground begins at y = 15.25, which is 4 + 0.75 * 15 from the dam's crest width, slope and
    // height; changing those means moving this edge too.
    addSurface(keep, rng, -22, 15.25, 22, 31.25, 0.1, [](double, double) { return 0.0; },
               tint(rng, {0.45, 0.43, 0.38}), 2, kSurfaceNoise);
    // These two large crowns go into keep as class 2: they belong to the scene and must not be
    // deleted with the clutter.
    for (double x : {-21.0, 21.0}) addCrown(keep, rng, x, 6.1, 4, 3.2, 2.6, 60000, {0.42, 0.38, 0.33}, 2);
    for (int i = 0; i < 8; ++i) {
        const double x = 36 * drawU(rng) - 18;
        const double y = 12 * drawU(rng) + 17.25;
        const int n = int(3500 * drawU(rng) + 2500);
        const double sh = 0.5 + 0.7 * drawU(rng);
        addCrown(clutter, rng, x, y, 0.6, sh, 0.5, n, kLeafGreen, 5);
    }
    for (double z0 = 2; z0 <= 14; z0 += 0.14) {
        for (double x0 = -15; x0 <= 15; x0 += 0.14) {
            // Each cell costs one deciding draw and accepted cells take three more, so about half
            // the grid becomes an upright screen near y = -1.6.
            if (drawU(rng) < 0.5) {
                const double z = z0 + drawN(rng, 0.05);
                const double y = -1.6 + drawN(rng, 0.1);
                const double x = x0 + drawN(rng, 0.05);
                clutter.push_back(makePt(x, y, z, {0.4125, 0.4125, 0.4125}, 7));
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        const int n = int(2000 * drawU(rng) + 1500);
        const double sh = 0.5 + 0.7 * drawU(rng);
        // Heights fall in [18, 23), above the dam's height of 15.
        const double z = 18 + 5 * drawU(rng);
        const double y = 6 * drawU(rng) - 2;
        const double x = 28 * drawU(rng) - 14;
        addCrown(clutter, rng, x, y, z, sh, 0.5, n, {0.35, 0.35, 0.4}, 7);
    }
    // Covers the whole ground strip up to z = 3 and reaches past it on all sides, so this clutter
    // mixes with the lowest points of the scene.
    addBlob(clutter, rng, -30, -8, 0, 30, 37.25, 3, 14000, {0.4, 0.38, 0.34}, 7);
    removed(keep, clutter, dirty, clean);
}

}  // namespace zelt
