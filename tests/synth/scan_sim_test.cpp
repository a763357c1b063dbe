/*
 * Scans a generated model from planned stations and checks the returned points against direct ray
 * casts on the same model. World builds the model, its ray-casting tree and the stations from one
 * seeded generator, and the tests pass that tree to scanStation with a grid size and a seed. With
 * noise off, points must lie on the model and on the beam grid; with noise on, their spread and
 * the outlier and dropout shares must match the settings. Further tests cover thread counts, glass
 * and the rotation helpers.
 */
#include "synth/scan_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt {
namespace {

struct World {
    ScanJobParams params;
    ScanJobModel model;
    ScanBvh bvh;
    std::vector<Station> stations;
    explicit World(const ScanJobParams& p) : params(p)
    {
        // One generator serves both the model and the stations, so changing the order or number of
        // draws in the build moves the stations too. The tree is built from the finished model.
        ScanRng rng(params.seed);
        model.build(params, rng);
        buildScanBvh(bvh, model);
        model.planStations(params, rng, stations);
    }
};

// Falls back to the first station when none is outside, so the list must not be empty. The
// reference points into the World, which has to outlive it.
const Station& firstOutside(const World& w)
{
    for (const Station& s : w.stations)
        if (s.kind == "outside") return s;
    return w.stations.front();
}

// Casts along the line from the station through the point and returns the distance to the model there.
double modelRange(const World& w, Vec3 o, Vec3 p)
{
    const Vec3 d = p - o;
    const double len = std::sqrt(dot(d, d));
    double t = -1;
    std::uint32_t tri;
    // The direction has unit length, so t is a distance; p must differ from o, or the division
    // fails. Starting at 1e-4 skips a surface right at the origin, and -1 means nothing was hit.
    if (!w.bvh.closestHit(o, d * (1 / len), 1e-4, 1e9, t, tri)) return -1;
    return t;
}

TEST(ScanSim, NoiseFreeReturnsLieOnTheModelAlongTheirBeams)
{
    ScanJobParams P;
    P.rangeNoise = P.rangeNoisePerM = P.angleNoiseDeg = P.outlierFrac = P.dropoutFrac = 0;
    // Glass always returns here, so a beam ends at the first surface, which is what modelRange
    // finds.
    P.glassReturn = 1;
    const World w(P);
    const Station& st = firstOutside(w);
    const int cols = 48, rows = 24;
    std::vector<ScanPoint> pts;
    ScanStats stats;
    scanStation(w.bvh, P, st, cols, rows, 1.0, 11, pts, stats);
    EXPECT_EQ(stats.beams, std::uint64_t(cols * rows));
    EXPECT_EQ(stats.hits, pts.size());
    ASSERT_GT(pts.size(), 300u);
    const Vec3 o{st.x, st.y, st.z};
    const double eMin = P.elevMinDeg * M_PI / 180, eMax = P.elevMaxDeg * M_PI / 180;
    for (const ScanPoint& p : pts) {
        const Vec3 d = Vec3{p.x, p.y, p.z} - o;
        const double r = std::sqrt(dot(d, d));
        ASSERT_NEAR(modelRange(w, o, {p.x, p.y, p.z}), r, 1e-6 * std::max(1.0, r));
        // The beam's elevation is one of the grid's rows, its azimuth (less the heading) one of its columns.
        const double e = std::asin(d.z / r);
        // Beams pass through the middle of their rows, hence the 0.5: the lowest beam lies half a
        // row above eMin and maps to 0.
        const double row = (e - eMin) / (eMax - eMin) * rows - 0.5;
        ASSERT_NEAR(row, std::round(row), 1e-6);
        // Near the vertical the azimuth is ill-defined, so the column check is left out.
        if (std::fabs(d.z / r) < 0.999) {
            double a = std::atan2(d.y, d.x) - st.heading;
            // fmod keeps the sign of its argument, so 4 pi is added first to make the angle
            // positive.
            a = std::fmod(a + 4 * M_PI, 2 * M_PI);
            const double col = a / (2 * M_PI) * cols;
            // Shifting by half a column lets 47.99999 and 0.00001 both land near 0.5, so a whole
            // column passes from either side.
            ASSERT_NEAR(std::fmod(col + 0.5, 1.0), 0.5, 1e-5);
        }
        ASSERT_LT(r, P.maxRange);
    }
}

TEST(ScanSim, RangeNoiseHasTheSetDeviation)
{
    ScanJobParams P;  // the default noise, outliers and dropouts
    P.rangeNoise = 0.01;
    P.rangeNoisePerM = 0.001;
    P.outlierFrac = 0.05;
    const World w(P);
    const Station& st = firstOutside(w);
    std::vector<ScanPoint> pts;
    ScanStats stats;
    scanStation(w.bvh, P, st, 60, 30, 1.0, 5, pts, stats);
    ASSERT_GT(pts.size(), 400u);
    // A dropout counts as a hit but stores no point, while an outlier does store one.
    EXPECT_EQ(stats.hits - stats.dropouts, pts.size());
    const Vec3 o{st.x, st.y, st.z};
    std::vector<double> z;
    int outliers = 0;
    for (const ScanPoint& p : pts) {
        const Vec3 pp{p.x, p.y, p.z};
        const double m = std::sqrt(dot(pp - o, pp - o));
        if (p.cls == 7) {
            ++outliers;
            EXPECT_GE(m, 0.3 - 1e-9);
            continue;
        }
        const double r = modelRange(w, o, pp);
        // Dividing by the deviation set for that range puts near and far points on one scale, with
        // an expected deviation of 1. Points whose line misses the model are left out.
        if (r > 0) z.push_back((m - r) / (P.rangeNoise + P.rangeNoisePerM * r));
    }
    EXPECT_EQ(std::uint64_t(outliers), stats.outliers);
    EXPECT_NEAR(double(outliers) / pts.size(), 0.05, 0.025);
    EXPECT_NEAR(double(stats.dropouts) / stats.hits, P.dropoutFrac, 0.015);
    // A robust deviation (median of |z| / 0.6745): the rare beam that ends on an edge does not move it.
    std::vector<double> a;
    for (double v : z) a.push_back(std::fabs(v));
    std::nth_element(a.begin(), a.begin() + a.size() / 2, a.end());
    EXPECT_NEAR(a[a.size() / 2] / 0.6745, 1.0, 0.2);
}

TEST(ScanSim, SameSeedSamePointsOnAnyThreadCount)
{
    ScanJobParams P;
    const World w(P);
    std::vector<ScanPoint> one, many;
    ScanStats s1, s2;
    // The calls differ just in the last argument, the thread count, so the comparison below can be
    // exact.
    scanStation(w.bvh, P, w.stations[0], 40, 20, 1.0001, 99, one, s1, 1);
    scanStation(w.bvh, P, w.stations[0], 40, 20, 1.0001, 99, many, s2, 7);
    ASSERT_EQ(one.size(), many.size());
    ASSERT_FALSE(one.empty());
    auto same = [](const ScanPoint& a, const ScanPoint& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.intensity == b.intensity && a.r == b.r && a.g == b.g &&
               a.b == b.b && a.cls == b.cls;
    };
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_TRUE(same(one[i], many[i])) << i;
    EXPECT_EQ(s1.hits, s2.hits);
}

TEST(ScanSim, DropoutsAndGlass)
{
    ScanJobParams P;
    // All hits are dropped, yet they are still counted.
    P.dropoutFrac = 1;
    const World w(P);
    std::vector<ScanPoint> pts;
    ScanStats stats;
    scanStation(w.bvh, P, w.stations[0], 32, 16, 1.0, 1, pts, stats);
    EXPECT_TRUE(pts.empty());
    EXPECT_GT(stats.hits, 0u);
    // A room station sees out through glass that never returns, and only the glass when it always does.
    struct Case {
        double glass;
        bool seesOutside;
    };
    for (const Case c : {Case{0.0, true}, Case{1.0, false}}) {
        ScanJobParams G;
        G.glassReturn = c.glass;
        G.rangeNoise = G.rangeNoisePerM = G.angleNoiseDeg = G.outlierFrac = G.dropoutFrac = 0;
        // Plants are removed so they cannot hide the ground seen through the windows.
        G.trees = G.bushes = 0;
        const World gw(G);
        std::vector<ScanPoint> gp;
        ScanStats gs;
        scanStation(gw.bvh, G, gw.stations[0], 360, 60, 1.0, 3, gp, gs);
        // The house is centred on the origin, so a ground point over 0.5 m beyond half its width
        // or depth lies outside.
        const bool outside = std::any_of(gp.begin(), gp.end(), [&](const ScanPoint& p) {
            return p.cls == 2 && (std::fabs(p.x) > G.houseW / 2 + 0.5 || std::fabs(p.y) > G.houseD / 2 + 0.5);
        });
        EXPECT_EQ(outside, c.seesOutside) << c.glass;
    }
}

TEST(ScanSim, Rotations)
{
    const Vec3 v = mat3Apply(rotZ(M_PI / 2), {1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-12);
    EXPECT_NEAR(v.y, 1, 1e-12);
    const Vec3 w = mat3Apply(mat3Mul(rotX(M_PI / 2), rotY(M_PI / 2)), {0, 0, 1});  // Ry turns z to x; Rx keeps x
    EXPECT_NEAR(w.x, 1, 1e-12);
    EXPECT_NEAR(w.z, 0, 1e-12);
}

}  // namespace
}  // namespace zelt
