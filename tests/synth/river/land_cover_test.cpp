// The land-use parcels and map, and the ground cover painted from them.
#include "synth/river/builder.h"
#include "synth/river/land_use.h"
#include "synth/river/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zelt::synth::river {
namespace {

Scene sceneOf(Params p)
{
    Scene s;
    s.params = clampParams(p);
    return s;
}

// Runs the build stages in order and stops right after makeLandUse, so the tests read the parcels
// and the map before any planting or painting.
void buildUpToLandUse(Builder& b)
{
    b.makeValleyAndWater();
    b.makeRoads();
    b.cutRoads();
    b.makeBridge();
    b.makeLandUse();
}

TEST(RiverLandUse, TheDefaultLatticeTheRiverCodesAndTheTown)
{
    // A 1 m cell is enough here: the land-use map has its own 2 m lattice, whatever the ground's
    // cell is.
    Params p;
    p.cell = 1;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    buildUpToLandUse(b);
    EXPECT_EQ(b.parcelCols, 11);
    EXPECT_EQ(b.parcelRows, 7);
    ASSERT_EQ(b.parcels.size(), 77u);
    for (const Builder::Parcel& q : b.parcels) {
        // Kind 2 must not be dealt to a parcel, and 9 is the highest parcel kind. Other codes such
        // as Town, Channel and SandBar are looked for in the map further down.
        EXPECT_NE(q.kind, 2u);
        EXPECT_LE(q.kind, 9u);
        // A direction and its reverse give the same rows, so half a turn covers the angles: 0 is
        // allowed and pi is not.
        EXPECT_GE(q.angle, 0);
        EXPECT_LT(q.angle, M_PI);
        // Three kinds draw a height from a range of their own; the others keep the plain 0.5 m.
        if (q.kind == 3) EXPECT_TRUE(q.height >= 19 && q.height <= 30);
        else if (q.kind == 7) EXPECT_TRUE(q.height >= 2.5 && q.height <= 3.3);
        else if (q.kind == 5) EXPECT_TRUE(q.height >= 1.7 && q.height <= 2.3);
        else EXPECT_EQ(q.height, 0.5);
    }
    // One node per 2 m with both borders included: 1500 / 2 + 1 = 751 and 800 / 2 + 1 = 401.
    EXPECT_EQ(b.landUseNx, 751);
    EXPECT_EQ(b.landUseNy, 401);
    // More than 3 m inside the bank is channel, unless a bar rises above the water there.
    int channel = 0, town = 0, islands = 0;
    std::set<int> codes;
    for (int a = 0; a < b.landUseNy; ++a) {
        for (int i = 0; i < b.landUseNx; ++i) {
            // The min keeps the last node on the border for a length that is no multiple of 2.
            // Here 2 * 750 is exactly 1500, so it changes nothing.
            const double x = std::min(2.0 * i, b.siteLength), y = std::min(2.0 * a, b.siteWidth);
            const int code = b.landCover(x, y);
            codes.insert(code);
            town += code == Town;
            // The distance is negative on the river's side of the bank, so this skips the land and
            // also a 3 m strip inside the bank, where the code is left open.
            if (b.bankDistance.sample(x, y) > -3) continue;
            const double st = b.riverStation.sample(x, y), off = b.centreOffset.sample(x, y);
            // The water surface drops with the station along the river, so a bar must be compared
            // with the level at its own station, not with riverLevel itself.
            const double above = s.groundHeight(x, y) - (b.riverLevel - st * b.riverFall);
            bool onBar = false;
            for (const RiverBar& bar : b.riverBars) {
                const double u = (st - bar.x) / bar.halfLength, v = (off - bar.offset) / bar.halfWidth;
                // 1 - u² - v² is 1 at a bar's centre and 0 on the rim of its ellipse. Above 0.12
                // means within about 0.94 of the half axes (0.94² is about 0.88), and the ground
                // must also stand more than 2 cm out of the water.
                onBar = onBar || (1 - u * u - v * v > 0.12 && above > 0.02);
            }
            if (onBar) {
                ++islands;
                EXPECT_TRUE(code == SandBar || code == RiverWoods || code == WetMeadow) << x << " " << y;
            } else {
                ++channel;
                EXPECT_EQ(code, Channel) << x << " " << y;
            }
        }
    }
    // The loop checks nodes by branch, so a map without channel or bars would pass it unnoticed.
    // These floors make sure both branches were really taken.
    EXPECT_GT(channel, 1000);
    EXPECT_GT(islands, 10);
    EXPECT_GT(town, 100);
    EXPECT_TRUE(codes.count(RiverWoods) && codes.count(WetMeadow));
    // Far-off coordinates read the nearest border node.
    int parcel = -1;
    // The first node is the corner at (0, 0) and the last one the corner at (siteLength,
    // siteWidth). The parcel output must be clamped in the same way as the code.
    EXPECT_EQ(b.landCover(-50, -50, &parcel), b.landUse[0]);
    EXPECT_EQ(parcel, b.parcelId[0]);
    EXPECT_EQ(b.landCover(1e6, 1e6), b.landUse.back());
}

TEST(RiverLandUse, WithoutATownNoNodeIsTown)
{
    Params p;
    p.cell = 1;
    p.townDensity = 0;
    p.siteLength = 800;
    p.siteWidth = 400;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    buildUpToLandUse(b);
    // The weight is checked along the length as well as the map, so a town that is merely hidden
    // by other codes would still be noticed.
    for (int x = 0; x <= 800; x += 5) EXPECT_EQ(b.townWeight(x), 0);
    for (std::uint8_t code : b.landUse) ASSERT_NE(code, Town);
}

// A flat dry site of one parcel whose land use the case chooses.
struct CoverSite {
    // The scene is declared before the builder because members are initialised in that order and
    // the builder is made from the scene.
    Scene s = sceneOf(Params{});
    Builder b{s, nullptr};

    CoverSite(std::uint8_t code, double parcelHeight)
    {
        // The builder and the scene each carry the site's measures, so both are set to the same
        // values by hand. 40 m at 0.25 m gives 40 / 0.25 + 1 = 161 nodes a side, the size that the
        // arrays below must have.
        b.siteLength = s.siteLength = 40;
        b.siteWidth = s.siteWidth = 40;
        b.cell = s.cell = 0.25;
        b.nx = s.nx = 161;
        b.ny = s.ny = 161;
        const std::size_t n = 161u * 161u;
        s.ground.assign(n, 100);
        s.waterBase.assign(n, 0);
        s.waterId.assign(n, 0);
        // 255 marks a node that has no kind yet. A kind set before cover() runs, such as a road's,
        // is kept.
        s.surfaceKind.assign(n, 255);
        s.lowCoverHeight.assign(n, 0);
        s.lowCoverDensity.assign(n, 0);
        b.riverLevel = 100;
        for (HeightGrid* g : {&b.bankDistance, &b.riverStation}) g->init(40, 40, 2);
        // 500 m from the bank puts the whole site far outside the river, so the parcel's code and
        // the water set by a case decide the result.
        std::fill(b.bankDistance.values.begin(), b.bankDistance.values.end(), 500.0f);
        // The single parcel has angle 0, which makes its crop rows run along x; the distance
        // across the rows is then simply y.
        b.parcels = {Builder::Parcel{0, 0, code, 0, parcelHeight}};
        b.parcelCols = b.parcelRows = 1;
        b.landUseNx = b.landUseNy = 21;
        b.landUse.assign(21 * 21, code);
        b.parcelId.assign(21 * 21, 0);
    }
    void cover()
    {
        for (int a = 0; a < b.ny; ++a) b.groundCoverRow(a);
    }
};

TEST(RiverGroundCover, KindsAndCoverFollowWaterLandUseAndSlope)
{
    {
        CoverSite c(RowCrop, 2.0);
        const std::size_t asphalt = c.s.node(10, 10);
        // Kind 7 stands for a node already paved by an earlier step. The crop must neither repaint
        // it nor grow on it.
        c.s.surfaceKind[asphalt] = 7;
        c.cover();
        EXPECT_EQ(c.s.surfaceKind[asphalt], 7);
        EXPECT_EQ(c.s.lowCoverHeight[asphalt], 0);
        int rows = 0, between = 0;
        for (int a = 1; a < c.b.ny - 1; ++a) {
            const std::size_t k = c.s.node(50, a);
            EXPECT_EQ(c.s.surfaceKind[k], 2);
            // Rows repeat every 0.9 m and fr is the place within one repeat, with the plants
            // around its middle. Node 2 lies at 0.5 m, fr = 0.56, in a row; node 4 lies at 1.0 m,
            // fr = 0.11, between two rows.
            const double across = a * 0.25, fr = across / 0.9 - std::floor(across / 0.9);
            if (std::abs(fr - 0.5) < 0.24) {
                ++rows;
                // Heights are stored in units of 0.02 m, so a 2 m crop lies between 70 and 100
                // units. The 0.011 allows for rounding by half a unit, 0.01 m, and a little float
                // error.
                EXPECT_GE(c.s.lowCoverHeight[k] * 0.02, 0.7 * 2.0 - 0.011);  // (0.85 + 0.15 A) with A in [-1, 1)
                EXPECT_LE(c.s.lowCoverHeight[k] * 0.02, 2.0 + 0.011);
                EXPECT_EQ(c.s.lowCoverDensity[k], 185);
            } else {
                ++between;
                EXPECT_EQ(c.s.lowCoverHeight[k], 0);
                EXPECT_EQ(c.s.lowCoverDensity[k], 0);
            }
        }
        EXPECT_GT(rows, 40);
        EXPECT_GT(between, 40);
    }
    {
        CoverSite c(TallCrop, 6.0);  // 5.4 m and more saturates at 255 units
        c.cover();
        // 255 units are 5.1 m, while 5.4 m would need 270, so the height must stop at the top
        // value.
        EXPECT_EQ(c.s.lowCoverHeight[c.s.node(30, 30)], 255);
    }
    {
        CoverSite c(Pasture, 0.5);
        // The first 40 columns climb 0.25 m per 0.25 m node. Node 20 lies well inside this ramp,
        // so its slope is not disturbed by the drop back to 100 at column 40.
        for (int a = 0; a < c.b.ny; ++a)
            for (int i = 0; i < 40; ++i) c.s.ground[c.s.node(i, a)] = float(100 + i * 0.25);  // a slope of 1
        // One column of water at x = 30 m, with its surface 1 m above the ground of 100.
        for (int a = 0; a < c.b.ny; ++a) {
            c.s.waterId[c.s.node(120, a)] = 2;
            c.s.waterBase[c.s.node(120, a)] = 101;
        }
        c.cover();
        // At a slope of 1 the pasture gives way to kind 2 without any cover.
        EXPECT_EQ(c.s.surfaceKind[c.s.node(20, 20)], 2);
        EXPECT_EQ(c.s.lowCoverHeight[c.s.node(20, 20)], 0);
        int floating = 0;
        for (int a = 0; a < c.b.ny; ++a) {
            const std::size_t k = c.s.node(120, a);
            // The same noise, scale and seed offset as the painter must use, so the test knows
            // node by node where floating cover belongs. Changing any of these in the painter
            // breaks this comparison.
            const double w = fractalNoise(120 * 0.25 / 14, a * 0.25 / 14, 3, c.b.seed + 803);
            if (w > -0.15) {
                ++floating;
                EXPECT_EQ(c.s.surfaceKind[k], 19);
                EXPECT_EQ(c.s.lowCoverHeight[k], 8);
                EXPECT_EQ(c.s.lowCoverDensity[k], 242);
            } else {
                EXPECT_EQ(c.s.surfaceKind[k], 18);
            }
        }
        // At least one node must pass the noise threshold, or the floating branch would go
        // unchecked.
        EXPECT_GT(floating, 0);
    }
}

TEST(RiverGroundCover, TheWholeBuildLeavesNoNodeWithoutAKind)
{
    Params p;
    p.siteLength = 400;
    p.siteWidth = 300;
    p.cell = 0.5;
    Scene s = sceneOf(p);
    std::string error;
    ASSERT_TRUE(buildScene(s, nullptr, &error)) << error;
    std::set<int> kinds;
    for (std::size_t k = 0; k < s.surfaceKind.size(); ++k) {
        // A 255 left here means that neither an earlier stage nor the ground cover gave the node a
        // kind.
        ASSERT_NE(s.surfaceKind[k], 255) << k;
        kinds.insert(s.surfaceKind[k]);
        // Cover of no height must have no density either; the two arrays have to be cleared
        // together.
        if (s.lowCoverHeight[k] == 0) { ASSERT_EQ(s.lowCoverDensity[k], 0); }
    }
    for (int kind : {7, 11, 18}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

}  // namespace
}  // namespace zelt::synth::river
