#include "registration/pair_fit_spread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zelt {
namespace {

struct Surfel {
    std::array<double, 3> at, normal;
};

// The information a fit sums over its matched points (rx, ry, rz, tx, ty, tz about the origin).
std::array<double, 36> informationOf(const std::vector<Surfel>& points)
{
    std::array<double, 36> h{};
    for (const Surfel& s : points) {
        const auto& [d, n] = s;
        const double j[6] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2], d[0] * n[1] - d[1] * n[0], n[0], n[1], n[2]};
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) h[std::size_t(a * 6 + b)] += j[a] * j[b];
    }
    return h;
}

// A room's overlap: floor and four walls of a 4 m box, `perFace` points on each.
std::vector<Surfel> room(int perFace)
{
    std::vector<Surfel> out;
    for (int i = 0; i < perFace; ++i) {
        const double u = -2 + 4.0 * ((i * 37) % perFace) / perFace, v = 2.5 * ((i * 11) % perFace) / perFace;
        out.push_back({{u, 1.5 * (v - 1.25), 0}, {0, 0, 1}});
        out.push_back({{2, u, v}, {-1, 0, 0}});
        out.push_back({{-2, u, v}, {1, 0, 0}});
        out.push_back({{u, 2, v}, {0, -1, 0}});
        out.push_back({{u, -2, v}, {0, 1, 0}});
    }
    return out;
}

// An outdoor overlap: open ground 20 m across, a short wall across x and a few points of a post across y.
std::vector<Surfel> field(int count)
{
    std::vector<Surfel> out;
    for (int i = 0; i < count; ++i) {
        const double u = -10 + 20.0 * ((i * 37) % count) / count, v = -10 + 20.0 * ((i * 11) % count) / count;
        out.push_back({{u, v, 0}, {0, 0, 1}});
        if (i % 20 == 0) out.push_back({{6, 0.1 * (i % 30), 0.05 * (i % 40)}, {-1, 0, 0}});
        if (i % 200 == 0) out.push_back({{-3 + 0.01 * (i % 7), 8, 0.1 * (i % 13)}, {0, -1, 0}});
    }
    return out;
}

PairFit fitOf(const std::vector<Surfel>& points, double rmse, double distance)
{
    PairFit f;
    f.information = informationOf(points);
    f.matched = std::int32_t(points.size());
    f.rmseMetres = rmse;
    f.stationDistance = distance;
    f.residualMetres = 0.001;
    f.residualDegrees = 0.005;
    return f;
}

TEST(PairFitSpread, ThePairsOwnFitSaysHowCloselyItPinsItsStations)
{
    const PairSpreadSigma walls = pairFitSpread(fitOf(room(400), 0.007, 0), true);
    ASSERT_TRUE(walls.fromFit);
    struct Case {
        std::string name;
        PairFit fit;
        bool levelled;
        double metresOverWalls, degreesOverWalls;  // expected ratio to the walls' figures (0: only looser)
    };
    const Case cases[] = {
        {"four times the points spread alike pin no closer", fitOf(room(1600), 0.007, 0), true, 1, 1},
        {"twice the residual, twice the spread", fitOf(room(400), 0.014, 0), true, 2, 2},
        {"open ground pins the shift along its one wall worse", fitOf(field(2000), 0.007, 0), true, 0, 0},
    };
    for (const Case& c : cases) {
        const PairSpreadSigma s = pairFitSpread(c.fit, c.levelled);
        EXPECT_TRUE(s.fromFit) << c.name;
        if (c.metresOverWalls > 0) {
            EXPECT_NEAR(s.metres / walls.metres, c.metresOverWalls, 0.02 * c.metresOverWalls) << c.name;
            EXPECT_NEAR(s.degrees / walls.degrees, c.degreesOverWalls, 0.02 * c.degreesOverWalls) << c.name;
        } else {
            EXPECT_GT(s.metres, 3 * walls.metres) << c.name;
        }
    }
    // Scanners far apart: the scans' ranges may disagree by a share of the distance, which no fit takes out.
    const PairSpreadSigma apart = pairFitSpread(fitOf(room(400), 0.007, 10), true);
    EXPECT_NEAR(apart.metres, std::hypot(walls.metres, kRangeDisagreement * 10), 1e-9);
    EXPECT_EQ(apart.degrees, walls.degrees);
    EXPECT_EQ(apart.fitMetres, walls.metres);
    // Tilts free: the turn about a horizontal axis counts too, and the room pins those no better.
    EXPECT_GE(pairFitSpread(fitOf(room(400), 0.007, 0), false).degrees, walls.degrees);
}

TEST(PairFitSpread, WithoutTheFitsInformationItsResidualStandsInAboveAFloor)
{
    PairFit none;
    none.residualMetres = 0.004;
    none.residualDegrees = 0.001;
    const PairSpreadSigma s = pairFitSpread(none, true);
    EXPECT_FALSE(s.fromFit);
    EXPECT_EQ(s.metres, 0.004);
    EXPECT_EQ(s.degrees, 0.01);
    EXPECT_EQ(s.fitMetres, 0.004);
    // Points all on one plane leave a shift and turns unpinned: the same stand-in.
    PairFit flat = fitOf(field(100), 0.007, 0);
    std::vector<Surfel> ground;
    for (int i = 0; i < 100; ++i) ground.push_back({{double(i % 10), double(i / 10), 0}, {0, 0, 1}});
    flat.information = informationOf(ground);
    flat.matched = 100;
    EXPECT_FALSE(pairFitSpread(flat, true).fromFit);
    EXPECT_EQ(pairFitSpread(flat, true).metres, 0.002);
}

}  // namespace
}  // namespace zelt
