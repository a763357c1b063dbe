// Moving-object detection on crafted scans: judges are panoramas of points on a cylinder band of a chosen
// radius around their scanner, so the range each judge saw past (or at) a point is set by the test.
#include "analysis/moving_objects.h"
#include "analysis/moving_turn.h"
#include "cloud/octree/octree_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace zelt::mov {
namespace {

// Owns what a MovDetectCloud only points at: cloud() hands out pointers into these vectors, so a
// Scan must outlive the clouds taken from it, and its points must not grow in between. The scanner
// starts as unknown on all three axes, and a maker that wants its scan to judge has to set it.
struct Scan {
    std::vector<OctPoint> points;
    std::vector<OctNormal> normals;
    double scanner[3] = {kUnknown, kUnknown, kUnknown};
    MovDetectCloud cloud() const
    {
        MovDetectCloud c;
        c.points = points.empty() ? nullptr : points.data();
        c.count = points.size();
        for (int a = 0; a < 3; ++a) c.scanner[a] = scanner[a];
        // Normals are attached only when there are some; the detection reads them by the same
        // index as the points, so they must be filled for every point or not at all.
        if (!normals.empty()) c.normals = normals.data();
        return c;
    }
};

// A judge at (x, y, z) that saw a surface `range` away in every direction within 20 degrees of level.
Scan panorama(double x, double y, double z, double range)
{
    Scan s;
    s.scanner[0] = x, s.scanner[1] = y, s.scanner[2] = z;
    // 1440 azimuths by 161 elevations, 231,840 points. A quarter of a degree is exact in binary,
    // so both loops hit their ends without drift and every panorama has the same number of points.
    for (double az = 0; az < 360; az += 0.25)
        for (double el = -20; el <= 20; el += 0.25) {
            const double a = az * M_PI / 180, e = el * M_PI / 180;
            OctPoint p;
            p.x = float(x + range * std::cos(e) * std::cos(a));
            p.y = float(y + range * std::cos(e) * std::sin(a));
            p.z = float(z + range * std::sin(e));
            s.points.push_back(p);
        }
    return s;
}

// A cloud whose whole result is the verdict on a single point, so its totals can be read as that
// point's own.
Scan onePoint(double x, double y, double z)
{
    Scan s;
    OctPoint p;
    p.x = float(x), p.y = float(y), p.z = float(z);
    s.points.push_back(p);
    s.scanner[0] = x + 30, s.scanner[1] = y + 30, s.scanner[2] = z;  // far beyond every judge's view of it
    return s;
}

// Runs the full detection and returns the result of cloud 0 alone, the one with the single point.
// A pair {5, 12} is a judge 5 m from the point whose ray in that direction went on to 12 m, 7 m
// past it; {5, 5} saw a surface right at it. The caller's thread count is overwritten.
MovDetectCloudResult judgeOne(const std::vector<std::pair<double, double>>& judges, MovDetectParams params = {})
{
    // The point at the origin; each judge (distance along its own direction, range it saw there).
    std::vector<Scan> scans{onePoint(0, 0, 0)};
    for (std::size_t j = 0; j < judges.size(); ++j) {
        // 2.1 radians is about 120 degrees, so up to three judges stand well apart round the
        // point. Each is level with it, which keeps the point inside the panorama's band of 20
        // degrees.
        const double a = double(j) * 2.1;
        const double d = judges[j].first;
        scans.push_back(panorama(d * std::cos(a), d * std::sin(a), 0, judges[j].second));
    }
    std::vector<MovDetectCloud> clouds;
    for (const Scan& s : scans) clouds.push_back(s.cloud());
    std::vector<MovDetectCloudResult> results;
    MovDetectReport report;
    params.threads = 2;
    EXPECT_TRUE(detectMovingObjects(clouds, params, nullptr, nullptr, results, &report)) << report.error;
    return results.empty() ? MovDetectCloudResult{} : results[0];
}

// Boils the totals of a one-point cloud down to one mark. The order counts: seen through is asked
// before confirmed. 0 stands both for a point no judge observed and for one observed without a
// verdict; the caller tells these apart by observed.
int markOf(const MovDetectCloudResult& r)
{
    if (r.observed == 0) return 0;
    if (r.seenThrough) return 1;
    if (r.confirmed) return 2;
    if (r.weak) return 4;
    return 0;
}

TEST(MovingObjects, RefusalsAndTheirResults)
{
    // A refused run still leaves one result per cloud, so callers may index results by cloud
    // whatever the return value.
    std::vector<MovDetectCloudResult> results;
    MovDetectReport report;
    const Scan a = panorama(0, 0, 0, 5), b = panorama(3, 0, 0, 5);
    Scan c = panorama(0, 3, 0, 5);
    EXPECT_FALSE(detectMovingObjects({a.cloud()}, {}, nullptr, nullptr, results, &report));
    EXPECT_EQ(report.error, "fewer than two clouds");
    EXPECT_EQ(results.size(), 1u);
    Scan noScanner1 = b, noScanner2 = c;
    // One unknown coordinate is enough to make a position unknown, whichever axis it is on. That
    // leaves only the first cloud with a scanner, one short of the two needed.
    noScanner1.scanner[0] = kUnknown, noScanner2.scanner[1] = kUnknown;
    EXPECT_FALSE(detectMovingObjects({a.cloud(), noScanner1.cloud(), noScanner2.cloud()}, {}, nullptr, nullptr, results, &report));
    EXPECT_EQ(report.error, "fewer than two clouds with a scanner position");
    EXPECT_EQ(results.size(), 3u);
    // The count stays 0 after this refusal although the first cloud has a position, while the
    // points of all three clouds are counted.
    EXPECT_EQ(report.scansWithScanner, 0u);
    EXPECT_EQ(report.points, a.points.size() * 3);
    EXPECT_GE(report.seconds, 0.0);
}

TEST(MovingObjects, ThePointMarksOfTheJudgesVerdicts)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> judges;
        int minSeeThroughScans;
        int mark;
    };
    // The limits lie between these numbers: a range 15 cm past a point at 10 m is no verdict, 4 m
    // past a point at 5 m is one. With a count of 2, three confirmations outweigh two see-throughs
    // but one does not; with 0, a single confirmation does. One see-through is enough for the mark
    // even where the count asks for two.
    const Case cases[] = {
        {"confirmed by one, seen through by two", {{5, 5}, {5, 12}, {6, 14}}, 2, 1},
        {"confirmed by three, seen through by two", {{5, 5}, {6, 6}, {7, 7}, {5, 12}, {6, 14}}, 2, 2},
        {"the first confirmation settles it when no count is asked", {{5, 5}, {5.5, 12}, {6, 14}}, 0, 2},
        {"a judge 0.5 m away does not judge", {{0.5, 8}}, 2, 0},
        {"10 m seen at 10.15 m: neither", {{10, 10.15}}, 2, 0},
        {"seen through by one judge", {{5, 9}}, 2, 1},
    };
    for (const Case& c : cases) {
        MovDetectParams params;
        params.minSeeThroughScans = c.minSeeThroughScans;
        const MovDetectCloudResult r = judgeOne(c.judges, params);
        EXPECT_EQ(markOf(r), c.mark) << c.what;
        // Judges that turn out too near to judge are still counted here; only observed leaves them
        // out.
        EXPECT_EQ(r.judges, c.judges.size()) << c.what;
        if (c.mark == 0) {
            // Both cases without a mark end here: the judge at 0.5 m observes nothing, the one at
            // 10 m observes the point but cannot decide. The 0.8 only separates these two.
            EXPECT_EQ(r.observed, c.judges[0].first < 0.8 ? 0u : 1u) << c.what;
        }
    }
}

// One world for every station: a floor at z = 0 under a dome of 8 m round the origin, swept every 0.4 degrees.
Scan roomScan(double x, double y, double z)
{
    Scan s;
    s.scanner[0] = x, s.scanner[1] = y, s.scanner[2] = z;
    for (double az = 0; az < 360; az += 0.4)
        for (double el = -89; el <= 89; el += 0.4) {
            const double a = az * M_PI / 180, e = el * M_PI / 180;
            const double d[3] = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
            // The dome is where |station + t d| = 8, so t solves t² + 2bt + c = 0. The station
            // must be inside the dome: c is then negative, the root is real and the larger
            // solution lies ahead of the scanner.
            const double b = d[0] * x + d[1] * y + d[2] * z, c = x * x + y * y + z * z - 64;
            double t = -b + std::sqrt(b * b - c);
            // Only a ray going down can meet the floor, and the nearer surface wins. From 1.5 m
            // up, a ray 30 degrees down has d[2] = -0.5 and meets the floor at t = 3, long before
            // the dome.
            if (d[2] < 0) t = std::min(t, -z / d[2]);
            OctPoint p;
            p.x = float(x + t * d[0]), p.y = float(y + t * d[1]), p.z = float(z + t * d[2]);
            s.points.push_back(p);
        }
    return s;
}

// A box of points seen through by two judges is found whole; the static surfaces around are not.
TEST(MovingObjects, ABoxOnlyOneScanCaughtIsFoundAndCancelKeepsWhatWasDone)
{
    std::vector<Scan> scans{roomScan(0, 0, 1.5), roomScan(2, 1, 1.5), roomScan(-1, 2, 1.5)};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    // The box is appended after the room, so an index of boxFirst or more in the result is a box
    // point and a smaller one is a static point.
    const std::size_t boxFirst = scans[0].points.size();
    for (int i = 0; i < 3000; ++i) {  // a 0.5 x 0.5 x 1.8 box standing 4 m from the first scanner
        OctPoint p;
        p.x = 4 + 0.5f * u(rng), p.y = -0.25f + 0.5f * u(rng), p.z = 0.05f + 1.8f * u(rng);
        scans[0].points.push_back(p);
    }
    std::vector<MovDetectCloud> clouds;
    for (const Scan& s : scans) clouds.push_back(s.cloud());
    std::vector<MovDetectCloudResult> results;
    MovDetectReport report;
    MovDetectParams params;
    params.threads = 3;
    ASSERT_TRUE(detectMovingObjects(clouds, params, nullptr, nullptr, results, &report)) << report.error;
    const MovDetectCloudResult& r = results[0];
    std::size_t inBox = 0;
    for (const std::uint32_t i : r.points) inBox += i >= boxFirst;
    // 2700 is nine tenths of the 3000 box points; of the room, at most one point in a thousand may
    // be taken.
    EXPECT_GE(inBox, 2700u) << "found of the box";
    EXPECT_LE(r.points.size() - inBox, boxFirst / 1000) << "static points taken";
    EXPECT_TRUE(std::is_sorted(r.points.begin(), r.points.end()));
    EXPECT_EQ(r.clusterOf.size(), r.points.size());
    EXPECT_TRUE(r.kinds.empty() || r.kinds.size() == r.points.size());
    EXPECT_EQ(r.clusters.size(), 1u);
    EXPECT_EQ(report.clusters, 1u);
    EXPECT_EQ(report.movingPoints, r.points.size());
    EXPECT_EQ(report.scansWithScanner, 3u);

    // A cancel once the second scan's marking runs: the first scan's result stays.
    std::atomic<bool> cancel{false};
    // For three scans the watcher waits for 0.1 + 0.9 / 3 = 0.4, less 0.0001 for float rounding.
    // It ends only once progress gets there, and the join below waits for it.
    std::atomic<float> progress{0};
    std::thread watcher([&] {
        while (progress.load() < 0.1f + 0.9f / 3 - 1e-4f) std::this_thread::yield();
        cancel = true;
    });
    EXPECT_FALSE(detectMovingObjects(clouds, params, &cancel, &progress, results, &report));
    watcher.join();
    EXPECT_EQ(report.error, "cancelled");
    EXPECT_EQ(results[0].points, r.points);
}

// Crafted clusters through the clustering step: each turned down with its word, or kept.
struct Crafted {
    // The three vectors run in step, one entry per point, which add() keeps by pushing to all of
    // them. A point without a normal still gets an entry, not marked valid.
    std::vector<OctPoint> points;
    std::vector<OctNormal> normals;
    std::vector<std::uint8_t> marks;
    void add(double x, double y, double z, std::uint8_t mark, const double* normal = nullptr)
    {
        OctPoint p;
        p.x = float(x), p.y = float(y), p.z = float(z);
        points.push_back(p);
        marks.push_back(mark);
        OctNormal n;
        // Unit components are scaled to signed bytes, 1 becoming 127 and -1 becoming -127. All
        // four assignments hang on the one if.
        if (normal) n.nx = std::int8_t(std::lround(normal[0] * 127)), n.ny = std::int8_t(std::lround(normal[1] * 127)),
                    n.nz = std::int8_t(std::lround(normal[2] * 127)), n.valid = 1;
        normals.push_back(n);
    }
    // A filled box of n points, the first `seen` of them seen through and the rest of mark `other`.
    void box(double x0, double y0, double z0, double dx, double dy, double dz, int n, int seen, std::uint8_t other,
             std::mt19937& rng, const double* normal = nullptr)
    {
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 0; i < n; ++i) add(x0 + dx * u(rng), y0 + dy * u(rng), z0 + dz * u(rng), i < seen ? std::uint8_t(kSeenThrough) : other, normal);
    }
    // Skips the judging: the crafted marks are put into the turn before clustering, so a test
    // decides which points are seeds. The cloud has no scanner and the turn no judges.
    MovDetectCloudResult run(bool withNormals, const MovDetectParams& params)
    {
        MovDetectCloud c;
        c.points = points.data();
        c.count = points.size();
        if (withNormals) c.normals = normals.data();
        ScanTurn turn(c, params, 2, 0);
        turn.marks = marks;
        MovDetectCloudResult r;
        clusterMovingPoints(turn, r);
        return r;
    }
};

TEST(MovingObjects, EveryScreeningRuleTurnsDownItsCluster)
{
    struct Case {
        const char* reason;  // "" kept
        bool withNormals;
        std::function<void(Crafted&, MovDetectParams&, std::mt19937&)> make;
    };
    // Despite its name this points along x, the direction across the flat face in the last case.
    const double up[3] = {1, 0, 0};
    const Case cases[] = {
        {"", false, [](Crafted& c, MovDetectParams&, std::mt19937& g) { c.box(0, 0, 0, 0.5, 0.5, 1.8, 800, 800, 0, g); }},
        {"too big (cells)", false,
         [](Crafted& c, MovDetectParams&, std::mt19937&) {
             // One seed in the middle of each of 41 cells of 0.2 m in a row, so the cluster
             // outgrows the limit on cells.
             for (int i = 0; i < 41; ++i) c.add(0.1 + i * 0.2, 0.1, 0.1, kSeenThrough);
         }},
        {"seed share", false, [](Crafted& c, MovDetectParams&, std::mt19937& g) { c.box(0, 0, 0, 0.6, 0.6, 1.8, 500, 100, 0, g); }},
        {"too low", false, [](Crafted& c, MovDetectParams&, std::mt19937& g) { c.box(0, 0, 0, 0.5, 0.5, 0.5, 400, 400, 0, g); }},
        {"too big", false, [](Crafted& c, MovDetectParams&, std::mt19937& g) { c.box(0.05, 0.05, 0.05, 0.5, 0.5, 4.3, 3000, 3000, 0, g); }},
        {"lifted", false,
         [](Crafted& c, MovDetectParams&, std::mt19937& g) {
             // The box starts 1 m above a confirmed patch of ground that reaches 0.5 m past it on
             // every side, so the gap below it can be measured.
             c.box(0, 0, 1, 0.5, 0.5, 1.8, 800, 800, 0, g);
             c.box(-0.5, -0.5, 0, 1.5, 1.5, 0.01, 200, 0, kConfirmed, g);
         }},
        {"thin", false, [](Crafted& c, MovDetectParams&, std::mt19937& g) { c.box(0, 0, 0, 2, 0.02, 1, 1500, 1500, 0, g); }},
        {"around", false,
         [](Crafted& c, MovDetectParams& p, std::mt19937& g) {
             // As many confirmed points as seeds share the space from 0.3 m up, which is over the
             // limit set here.
             p.maxAroundShare = 0.5;
             c.box(0, 0, 0, 0.5, 0.5, 1.8, 400, 400, 0, g);
             c.box(0, 0, 0.3, 0.5, 0.5, 1.5, 400, 0, kConfirmed, g);
         }},
        {"planar", false,
         [](Crafted& c, MovDetectParams& p, std::mt19937& g) {
             // With no least thickness the 1 cm sheet gets as far as the planarity rule; otherwise
             // it would go out as thin, like the 2 cm sheet above.
             p.minThickness = 0, p.maxPlanarity = 0.5;
             c.box(0, 0, 0, 2, 0.01, 1, 1500, 1500, 0, g);
         }},
        {"foliage", true,
         [](Crafted& c, MovDetectParams&, std::mt19937& g) {
             // Three normal draws scaled to length 1 give directions spread evenly over the
             // sphere, the disorder of leaves. The confirmed points mixed in carry no valid
             // normal.
             std::normal_distribution<double> n(0, 1);
             std::uniform_real_distribution<double> u(0, 1);
             for (int i = 0; i < 400; ++i) {
                 double v[3] = {n(g), n(g), n(g)};
                 const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                 for (double& x : v) x /= len;
                 c.add(0.5 * u(g), 0.5 * u(g), 1.8 * u(g), kSeenThrough, v);
             }
             c.box(0, 0, 0.3, 0.5, 0.5, 1.5, 700, 0, kConfirmed, g);
         }},
        {"one flat face", true,
         [&up](Crafted& c, MovDetectParams&, std::mt19937& g) {
             // 700 of the 1000 points lie in a slab 1 cm thick, and the other 300 give the cluster
             // a depth of 0.3 m.
             c.box(0, 0, 0, 0.01, 1, 1.5, 700, 700, 0, g, up);
             c.box(0, 0, 0, 0.3, 1, 1.5, 300, 300, 0, g, up);
         }},
    };
    for (const Case& k : cases) {
        // Fresh points, parameters and generator for each case, so that no case depends on those
        // before it. make may change the parameters and so has to come before run.
        Crafted c;
        MovDetectParams params;
        std::mt19937 rng(11);
        k.make(c, params, rng);
        const MovDetectCloudResult r = c.run(k.withNormals, params);
        if (!*k.reason) {
            EXPECT_EQ(r.clusters.size(), 1u) << "kept";
            EXPECT_TRUE(r.rejected.empty());
            continue;
        }
        EXPECT_TRUE(r.clusters.empty()) << k.reason;
        ASSERT_EQ(r.rejected.size(), 1u) << k.reason;
        EXPECT_STREQ(r.rejected[0].reason, k.reason);
        EXPECT_TRUE(r.points.empty()) << k.reason;
    }
}

TEST(MovingObjects, SeedShareWithNormalsAndTheCellRecordOfTooBig)
{
    Crafted c;
    std::mt19937 rng(3);
    const double n[3] = {0, 0, 1};
    c.box(0, 0, 0, 0.6, 0.6, 1.8, 500, 100, 0, rng, n);
    // The same points are clustered twice, with only the normals handed over or held back: 100
    // seeds in 500 points are too few without them.
    EXPECT_EQ(c.run(false, {}).rejected.at(0).reason, std::string("seed share"));
    const MovDetectCloudResult withNormals = c.run(true, {});
    EXPECT_EQ(withNormals.clusters.size(), 1u) << "0.08 x 500 = 40 seeds are enough";

    Crafted line;
    for (int i = 0; i < 41; ++i) line.add(0.1 + i * 0.2, 0.1, 0.1, kSeenThrough);
    // Turned down while still counting cells, so the record has no points and its bounds are those
    // of the cells: the seeds run from x = 0.1 to 8.1, the record from 0 to 41 x 0.2 = 8.2.
    const MovRejected r = line.run(false, {}).rejected.at(0);
    EXPECT_EQ(r.seeds, 41u);
    EXPECT_EQ(r.points, 0u);
    EXPECT_FLOAT_EQ(r.minX, 0.0f);
    EXPECT_FLOAT_EQ(r.maxX, 8.2f);
    EXPECT_FLOAT_EQ(r.maxZ, 0.2f);
}

TEST(MovingObjects, PlanarityIsSeededAndNeedsTwentySamples)
{
    std::vector<float> xyz;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 1);
    // Nineteen points lie exactly in one plane and still give 0, being one short of the twenty
    // needed.
    for (int i = 0; i < 19; ++i) xyz.insert(xyz.end(), {u(rng), u(rng), 0});
    EXPECT_EQ(samplePlanarity(xyz, 0.03, 7), 0.0f);
    // Now 100 points, 19 + 41 = 60 of them at z = 0, so the best plane holds at least 0.6 of them.
    // The same seed must give the same share.
    for (int i = 0; i < 81; ++i) xyz.insert(xyz.end(), {u(rng), u(rng), i < 41 ? 0 : u(rng)});
    const float a = samplePlanarity(xyz, 0.03, 7919);
    EXPECT_EQ(a, samplePlanarity(xyz, 0.03, 7919));
    EXPECT_GE(a, 0.6f);
}

// A shoe point 5 cm over a flat floor that a judge confirms: a judge of 0.1 degree bins 10 m away cannot tell
// it from the floor and is not asked, so it becomes a foot point; 4 m away it is asked and keeps it static.
TEST(MovingObjects, FootCompletionAsksOnlyTheJudgesThatCanTellAShoeFromTheFloor)
{
    // At 10 m a 0.1 degree bin is about 17 mm wide, so 5 cm is under three bins; at 4 m it is 7
    // mm, and 5 cm is about seven.
    for (const double distance : {10.0, 4.0}) {
        Crafted c;
        std::mt19937 rng(9);
        // The body ends 0.25 m above the floor, and the shoe point lies in that gap, under its
        // middle.
        c.box(0, 0, 0.25, 0.5, 0.5, 1.5, 800, 800, 0, rng);
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 0; i < 12000; ++i) c.add(-0.6 + 1.7 * u(rng), -0.6 + 1.7 * u(rng), 0.0, kConfirmed);  // the floor
        const std::size_t shoe = c.points.size();
        c.add(0.25, 0.25, 0.05, kConfirmed);
        MovDetectParams params;
        MovDetectCloud cloud;
        cloud.points = c.points.data();
        cloud.count = c.points.size();
        cloud.scanner[0] = -3, cloud.scanner[1] = 0.25, cloud.scanner[2] = 1.5;
        ScanTurn turn(cloud, params, 2, 0);
        turn.marks = c.marks;
        for (const OctPoint& p : c.points) {
            const double v[3] = {p.x, p.y, p.z};
            // The turn is built by hand, so its bounds have to be grown from the points here,
            // before the feet are completed.
            for (int a = 0; a < 3; ++a) turn.box.lo[a] = std::min(turn.box.lo[a], v[a]), turn.box.hi[a] = std::max(turn.box.hi[a], v[a]);
        }
        // The judge: level with the shoe, `distance` away, 0.1 degree bins that saw the shoe's range.
        VisibilitySphere sphere;
        const std::array<double, 3> at{0.25 + distance, 0.25, 0.05};
        std::vector<float> seen;
        // The judge looks back along -x, so the sweep is centred on 180 degrees. Steps of 0.05
        // degrees put about two samples across each 0.1 degree bin. All lie at the shoe's own
        // distance, so a judge that is asked confirms the shoe.
        for (double az = 150; az < 210; az += 0.05)
            for (double el = -10; el < 10; el += 0.05) {
                const double a = az * M_PI / 180, e = el * M_PI / 180;
                seen.insert(seen.end(), {float(at[0] + distance * std::cos(e) * std::cos(a)),
                                         float(at[1] + distance * std::cos(e) * std::sin(a)), float(at[2] + distance * std::sin(e))});
            }
        sphere.buildFromXyz(seen, at, 0.1, seen.size());
        ASSERT_TRUE(sphere.reliable);
        Judge judge;
        // The judge keeps only the address, so the sphere has to live until completeFeet is done.
        judge.sphere = &sphere;
        for (int a = 0; a < 3; ++a) judge.scanner[a] = at[std::size_t(a)];
        turn.judges.push_back(judge);
        MovDetectCloudResult r;
        clusterMovingPoints(turn, r);
        ASSERT_EQ(r.clusters.size(), 1u);
        // Works on the clusters already in r, so clustering has to come first. It must leave the
        // points sorted, which the binary search below relies on.
        completeFeet(turn, r);
        const bool added = std::binary_search(r.points.begin(), r.points.end(), std::uint32_t(shoe));
        EXPECT_EQ(added, distance == 10.0) << distance << " m";
        EXPECT_TRUE(std::is_sorted(r.points.begin(), r.points.end()));
        if (added) {
            ASSERT_EQ(r.kinds.size(), r.points.size());
            // kinds runs parallel to points, so the shoe's place in the sorted points is also its
            // place in kinds.
            const auto at = std::lower_bound(r.points.begin(), r.points.end(), std::uint32_t(shoe)) - r.points.begin();
            EXPECT_EQ(r.kinds[std::size_t(at)], 3) << "a former confirmed point";
            EXPECT_GE(r.clusters[0].footAdded, 1u);
        } else {
            EXPECT_GE(r.clusters[0].footConfirmed, 1u);
        }
        EXPECT_NEAR(r.clusters[0].groundMedian, 0.0, 0.01);
    }
}

TEST(MovingObjects, NoFootRadiusChangesNothing)
{
    Crafted c;
    std::mt19937 rng(2);
    c.box(0, 0, 0.2, 0.5, 0.5, 1.5, 800, 800, 0, rng);
    c.box(-0.5, -0.5, 0, 1.5, 1.5, 0.0, 2000, 0, kConfirmed, rng);
    // Unmarked points between floor and body, which a foot search could take up; with a radius of
    // 0 none may be added.
    c.box(0, 0, 0.06, 0.5, 0.5, 0.1, 100, 0, 0, rng);
    MovDetectParams params;
    params.footRadius = 0;
    MovDetectCloud cloud;
    cloud.points = c.points.data();
    cloud.count = c.points.size();
    ScanTurn turn(cloud, params, 1, 0);
    turn.marks = c.marks;
    MovDetectCloudResult r;
    clusterMovingPoints(turn, r);
    // A copy, because completeFeet changes r in place.
    const auto before = r.points;
    completeFeet(turn, r);
    EXPECT_EQ(r.points, before);
    EXPECT_TRUE(r.kinds.empty());
}

}  // namespace
}  // namespace zelt::mov
