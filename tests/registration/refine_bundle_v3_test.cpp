/*
 * Tests the refinement that aligns scans through range images seen from their scanner positions,
 * using a simulated room whose true geometry is known. hit casts a single ray, gridScan collects
 * such rays into a scan and displaces it by a motion, and leftOver measures what remains after
 * refineBundleV3 has returned its correction. Whole runs cover several connected scans, a scan
 * tied to reference points alone, levelled scans, failures and cancelling. The last two tests
 * drive the inner steps directly, in the order they depend on: range images first, then samples,
 * then correspondences.
 */
#include "registration/refine_bundle_v3.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <thread>

namespace zelt::sr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Distance along a ray to the room's inside (a 10 x 8 x 3 m box around the origin) or to a pillar's outside.
double hit(const glm::dvec3& o, const glm::dvec3& d)
{
    // The origin has to lie inside the room and d has to be a unit vector for t to be metres. Each
    // axis offers the wall that d heads for, and the nearest of them is where the ray leaves the
    // box.
    double t = 1e30;
    const glm::dvec3 half(5, 4, 1.5);
    for (int k = 0; k < 3; ++k)
        if (std::abs(d[k]) > 1e-12) t = std::min(t, ((d[k] > 0 ? half[k] : -half[k]) - o[k]) / d[k]);
    const glm::dvec3 lo(1, -0.3, -1.5), hi(1.6, 0.5, 1.5);
    // The pillar is cut by slabs: the ray is inside it from the latest entry to the earliest exit.
    // From the origin along +x the entry is 1 and the exit 1.6, so the ray stops at 1 and not at
    // the wall 5 m away.
    double near = -1e30, far = 1e30;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < 1e-12) {
            // A ray parallel to a slab and outside it can never enter. The huge entry distance
            // then exceeds the exit found on another axis, and the pillar counts as missed.
            if (o[k] < lo[k] || o[k] > hi[k]) near = 1e30;
            continue;
        }
        // Against a negative direction the upper face is met first, so the two distances are put
        // in order.
        double a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
        if (a > b) std::swap(a, b);
        near = std::max(near, a), far = std::min(far, b);
    }
    if (near <= far && near > 0) t = std::min(t, near);
    return t;
}

// A grid scan from `station` (room coordinates) handed in moved by `move`: points and station in the shared frame.
ScanIn gridScan(const glm::dvec3& station, const glm::dmat4& move, std::uint32_t cols = 720, std::uint32_t rows = 240)
{
    ScanIn scan;
    scan.hasStation = true;
    const glm::dvec3 s = glm::dvec3(move * glm::dvec4(station, 1));
    scan.station = {s.x, s.y, s.z};
    scan.gridCols = cols;
    scan.gridRows = rows;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < cols; ++c) {
            // Rays go through cell centres: with 720 columns the first azimuth is -179.75 degrees,
            // and with 240 rows the elevations step by 0.54 degrees from -64.73 upwards.
            const double az = -kPi + (c + 0.5) * 2 * kPi / cols, el = (-65 + (r + 0.5) * 130.0 / rows) * kPi / 180;
            const glm::dvec3 d(std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el));
            // The ray is cast in room coordinates and only its end point is moved. Points and
            // station therefore share one displacement, as if the whole scan had been registered
            // wrongly.
            const glm::dvec3 p = glm::dvec3(move * glm::dvec4(station + hit(station, d) * d, 1));
            scan.points.insert(scan.points.end(), {float(p.x), float(p.y), float(p.z)});
            // One cell number per point, in the same order as the points and counted row by row.
            scan.gridCells.push_back(c + r * cols);
        }
    return scan;
}

// Read from right to left: bring `about` to the origin, turn, then put it back with the shift
// added. The point `about` itself moves by exactly `shift` whatever the angle, so a scan turned
// about its own station has a known offset there.
glm::dmat4 motion(double degrees, const glm::dvec3& axis, const glm::dvec3& shift, const glm::dvec3& about)
{
    return glm::translate(glm::dmat4(1.0), about + shift) *
           glm::rotate(glm::dmat4(1.0), degrees * kPi / 180, glm::normalize(axis)) *
           glm::translate(glm::dmat4(1.0), -about);
}

// The error left on a scan: the turn (degrees) and how far its scanner lies from the truth (metres).
std::pair<double, double> leftOver(const ScanOut& out, const glm::dmat4& move, const glm::dvec3& station)
{
    // A perfect correction is the inverse of the move, which makes this product the identity.
    const glm::dmat4 e = out.correction * move;
    // The angle comes from the trace, 1 + 2 cos(angle). Rounding can lift the cosine just above 1
    // for a tiny turn, and without the clamp acos would return NaN.
    const double turn = std::acos(std::clamp((e[0][0] + e[1][1] + e[2][2] - 1) / 2, -1.0, 1.0)) * 180 / kPi;
    return {turn, glm::length(glm::dvec3(e * glm::dvec4(station, 1)) - station)};
}

Params testParams()
{
    Params p;
    p.levels = 3;
    p.coarsestGate = 0.5;
    p.roundsPerLevel = 15;
    p.samplesPerScan = 5000;
    return p;
}

TEST(RefineBundleV3, SixScansMovedByFiveToFifteenCentimetresReturnWithinTwoMillimetres)
{
    const glm::dvec3 stations[6] = {{-2.5, 0.5, 0}, {0, -1.5, 0.2}, {3, 2, -0.3}, {-3.5, -2.5, 0.4}, {3.5, -2.8, 0},
                                    {-0.5, 2.8, -0.2}};
    const glm::dmat4 moves[6] = {glm::dmat4(1.0),
                                 motion(0.3, {0.2, 0.3, 1}, {0.05, -0.04, 0.02}, stations[1]),
                                 motion(0.5, {-0.1, 0.2, 1}, {-0.12, 0.08, 0.03}, stations[2]),
                                 motion(0.2, {1, 0, 0.3}, {0.0, 0.05, -0.02}, stations[3]),
                                 motion(0.4, {0, 0.5, 1}, {0.1, 0.1, 0.05}, stations[4]),
                                 motion(0.3, {0.3, -1, 0.2}, {-0.07, -0.03, 0.04}, stations[5])};
    std::vector<ScanIn> scans;
    for (int i = 0; i < 6; ++i) {
        scans.push_back(gridScan(stations[i], moves[i]));
        scans.back().id = 100 + std::uint64_t(i);
        // Every scan lists the other five, so each pair is named from both sides. The result still
        // reports it once, with the lower index first: 6 x 5 / 2 = 15 connections.
        for (int j = 0; j < 6; ++j)
            if (j != i) scans.back().connections.push_back(j);
    }
    // One scan has to hold still, or the whole group could drift together and the comparison with
    // the room would mean nothing. Its own move is the identity for the same reason.
    scans[0].fixed = true;
    std::atomic<float> fraction{0};
    std::atomic<std::uint8_t> cancel{0};
    Progress progress;
    progress.fraction = &fraction;
    progress.cancel = &cancel;
    Result result;
    ASSERT_TRUE(refineBundleV3(scans, testParams(), &progress, result, nullptr)) << result.message;
    EXPECT_TRUE(scans[1].points.empty());  // released once its image was built
    ASSERT_EQ(result.scans.size(), 6u);
    EXPECT_EQ(result.scans[2].id, 102u);
    EXPECT_TRUE(result.scans[0].scanGrid);
    EXPECT_EQ(result.scans[0].correction, glm::dmat4(1.0));
    for (int i = 1; i < 6; ++i) {
        // Judged at the scanner position, where the starting offsets are the 5 to 15 cm given in
        // `moves`.
        const auto [turn, shift] = leftOver(result.scans[std::size_t(i)], moves[i], stations[i]);
        EXPECT_LT(shift, 0.002) << i;
        EXPECT_LT(turn, 0.02) << i;
        EXPECT_EQ(result.scans[std::size_t(i)].note, "") << i;
    }
    EXPECT_LT(result.rmsAfter, result.rmsBefore);
    ASSERT_EQ(result.connections.size(), 15u);
    EXPECT_EQ(result.connections[0].first, 0);
    EXPECT_EQ(result.connections[0].second, 1);
    for (const Connection& c : result.connections) EXPECT_GE(c.pairsAfter, c.pairsBefore) << c.first << "-" << c.second;
    EXPECT_EQ(fraction.load(), 1.0f);
    EXPECT_EQ(progress.stage.load(), 2);
    std::printf("V3: %d rounds, rms %.5f -> %.5f m, %llu -> %llu pairs, %.2f s\n", result.rounds, result.rmsBefore,
                result.rmsAfter, (unsigned long long)result.correspondencesBefore,
                (unsigned long long)result.correspondencesAfter, result.seconds);
}

TEST(RefineBundleV3, AScanWithOnlyTheReferenceRefinesInSixDegreesOfFreedom)
{
    // The reference: the room's surfaces seen densely from three places; the scan is tilted and shifted.
    RefIn reference;
    // Three views of 360 x 120 rays give 129600 points, hence the bound of 100000 below.
    for (const glm::dvec3 s : {glm::dvec3(-2, 0, 0), glm::dvec3(2, 0, 0), glm::dvec3(0, 2, 0.5)}) {
        const ScanIn view = gridScan(s, glm::dmat4(1.0), 360, 120);
        reference.points.insert(reference.points.end(), view.points.begin(), view.points.end());
    }
    const glm::dvec3 station(0.5, -1, 0);
    const glm::dmat4 move = motion(0.4, {1, 0.5, 0.2}, {0.04, 0.03, -0.05}, station);
    // The empty second scan is there to reach the minimum of two scans. It is connected to
    // nothing, so the reference is all that can pull the first one into place.
    std::vector<ScanIn> scans{gridScan(station, move), ScanIn{}};
    scans[1].fixed = true;  // no station, no part
    Result result;
    ASSERT_TRUE(refineBundleV3(scans, testParams(), nullptr, result, &reference)) << result.message;
    const auto [turn, shift] = leftOver(result.scans[0], move, station);
    EXPECT_LT(shift, 0.003);
    EXPECT_LT(turn, 0.03);
    EXPECT_GT(result.referencePoints, 100000u);
    EXPECT_GT(result.scans[0].referenceResiduals, 1000u);
    EXPECT_LT(result.referenceRmsAfter, result.referenceRmsBefore);
    // Without a connected scan there are no scan-to-scan residuals; the reference ones are counted
    // separately.
    EXPECT_EQ(result.scans[0].residuals, 0u);
}

TEST(RefineBundleV3, LevelledMovesYawAndPositionOnly)
{
    const glm::dvec3 a(-2, 0, 0), b(2, 1, 0.2);
    const glm::dmat4 move = motion(0.4, {0, 0, 1}, {0.06, -0.03, 0.02}, b);
    std::vector<ScanIn> scans{gridScan(a, glm::dmat4(1.0), 360, 120), gridScan(b, move, 360, 120)};
    scans[0].fixed = true;
    // Naming the connection from one side is enough.
    scans[0].connections = {1};
    Params params = testParams();
    params.levelled = true;
    Result result;
    ASSERT_TRUE(refineBundleV3(scans, params, nullptr, result, nullptr)) << result.message;
    const glm::dmat4& c = result.scans[1].correction;
    // c[column][row]: the z parts of the turned x and y axes have to vanish, not just be small,
    // because a levelled scan has no tilt among its unknowns.
    EXPECT_NEAR(c[2][2], 1, 1e-12);  // the vertical stays vertical
    EXPECT_NEAR(c[0][2], 0, 1e-12);
    EXPECT_NEAR(c[1][2], 0, 1e-12);
    const auto [turn, shift] = leftOver(result.scans[1], move, b);
    EXPECT_LT(shift, 0.003);
    EXPECT_LT(turn, 0.03);
}

TEST(RefineBundleV3, FailuresAndNotes)
{
    const ScanIn room = gridScan({0, 0, 0}, glm::dmat4(1.0), 360, 120);
    struct Case {
        const char* name;
        std::vector<ScanIn> scans;
        bool cancel;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"one scan", {room}, false, "fewer than two scans"});
    cases.push_back({"all fixed", {room, room}, false, "no scan can move (every one fixed, or without a scanner position)"});
    // Applied to the case just added, before the next push_back makes another one the last. The
    // scans are connected so that being fixed is the one thing wrong with them.
    for (ScanIn& s : cases.back().scans) s.fixed = true, s.connections = {0, 1};
    cases.push_back({"no connections", {room, room}, false, "no two connected scans with a scanner position"});
    // The same two unconnected rooms as in the case before, yet the message is "cancelled": a
    // raised flag is reported ahead of the missing connections.
    cases.push_back({"cancelled", {room, room}, true, "cancelled"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<std::uint8_t> cancel{std::uint8_t(c.cancel)};
        Progress progress;
        progress.cancel = &cancel;
        Result result;
        EXPECT_FALSE(refineBundleV3(c.scans, testParams(), &progress, result, nullptr));
        EXPECT_EQ(result.message, c.message);
        // A failed run hands back identities, so applying its result by mistake moves nothing.
        for (const ScanOut& out : result.scans) EXPECT_EQ(out.correction, glm::dmat4(1.0));
    }
    // A scan without a station is reported and stays; few final correspondences are named with their count.
    std::vector<ScanIn> scans{room, gridScan({1, 1, 0}, motion(0, {0, 0, 1}, {0.02, 0, 0}, {1, 1, 0}), 360, 120), ScanIn{}};
    scans[0].fixed = true;
    // Scan 0 also names scan 2, which has no station. That connection is left out without failing
    // the run.
    scans[0].connections = {1, 2};
    scans[2].points = {1, 2, 3};
    Params params = testParams();
    // Set far above what scans of 43200 points yield here, so the note appears even though the
    // scan is well matched.
    params.fewCorrespondences = 1000000;
    Result result;
    ASSERT_TRUE(refineBundleV3(scans, params, nullptr, result, nullptr)) << result.message;
    EXPECT_EQ(result.scans[2].note, "no scanner position: not refined");
    EXPECT_EQ(result.scans[2].totalPoints, 1u);
    EXPECT_EQ(result.scans[2].correction, glm::dmat4(1.0));
    EXPECT_EQ(result.scans[1].note, "few correspondences (" + std::to_string(result.scans[1].residuals) + ")");
    EXPECT_GT(result.scans[1].residuals, 100u);
}

TEST(RefineBundleV3, CancelRaisedFromAnotherThreadMidRunStopsIt)
{
    const glm::dvec3 a(-2, 0, 0), b(2, 1, 0);
    std::vector<ScanIn> scans{gridScan(a, glm::dmat4(1.0), 360, 120),
                              gridScan(b, motion(0, {0, 0, 1}, {0.05, 0, 0}, b), 360, 120)};
    scans[0].fixed = true;
    scans[0].connections = {1};
    Params params = testParams();
    // Three levels of 100 rounds at 0.1 mm allow 3 cm at most.
    params.roundsPerLevel = 100;
    params.stepCapMetres = 1e-4;  // 0.1 mm a round: the 5 cm offset cannot be closed before the cancel
    std::atomic<std::uint8_t> cancel{0};
    Progress progress;
    progress.cancel = &cancel;
    Result result;
    bool ok = true;
    // The worker owns `scans`, `result` and `ok` until join(); up to then the test touches just
    // the atomics. The wait below relies on the scans matching well enough to reach a third round.
    std::thread worker([&] { ok = refineBundleV3(scans, params, &progress, result, nullptr); });
    while (progress.stage.load() != 2 || progress.current.load() < 3) std::this_thread::yield();
    cancel.store(1);
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(result.message, "cancelled");
    EXPECT_EQ(result.scans[1].correction, glm::dmat4(1.0));
    EXPECT_GT(result.correspondencesBefore, 0u);  // the "before" figures stay
}

TEST(RefineV3Samples, AWallHiddenFromTheOtherScannerNeverPairsWithIt)
{
    // From (3, 0.1, 0) the pillar hides a band of the wall x = -5 (about -1.5 < y < 1.7); the scan from
    // (-2, 0, 0) sees the whole wall. Its samples there find the pillar in the other image, not the wall.
    const std::vector<ScanIn> scans{gridScan({-2, 0, 0}, glm::dmat4(1.0)), gridScan({3, 0.1, 0}, glm::dmat4(1.0))};
    std::vector<ScanImage> images(2);
    std::vector<std::vector<std::int32_t>> samples(2), neighbours{{1}, {0}};
    Params params;
    params.samplesPerScan = 100000;
    // Both images and both sample lists have to be complete before the association, which looks up
    // the samples of one scan in the image of the other.
    for (std::size_t i = 0; i < 2; ++i) {
        ScanOut out;
        buildRangeImage(scans[i], params, 1, images[i], out);
        samples[i] = selectSamples(images[i], std::int32_t(i), 0, params);
    }
    const std::vector<glm::dmat4> poses(2, glm::dmat4(1.0));
    AssociationInput in;
    in.images = &images;
    in.poses = &poses;
    in.neighbours = &neighbours;
    in.samples = &samples;
    in.gate = 0.1;
    in.params = &params;
    std::vector<Correspondence> pairs;
    associateScans(in, pairs);
    std::size_t hidden = 0, seen = 0;
    for (const Correspondence& c : pairs) {
        // With identity poses the points are in room coordinates, so x = -5 picks the wall; the
        // millimetre allows for float rounding.
        if (c.scanA != 0 || std::abs(c.pointA[0] + 5) > 1e-3) continue;
        // The strip within 1.2 m of y = 0.1 lies well inside the pillar's shadow, and beyond 2.5 m
        // the wall is in view of both scanners. What lies between is not counted, since the
        // shadow's edge falls there. The second count guards against passing because nothing was
        // paired at all.
        if (std::abs(c.pointA[1] - 0.1) < 1.2) ++hidden;
        if (std::abs(c.pointA[1]) > 2.5) ++seen;
    }
    EXPECT_EQ(hidden, 0u);
    EXPECT_GT(seen, 100u);
    // The same inputs give the same pairs.
    std::vector<Correspondence> again;
    associateScans(in, again);
    ASSERT_EQ(again.size(), pairs.size());
    // Compared index by index and without a tolerance, so the order of the pairs has to repeat as
    // well.
    for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(again[i].pointB, pairs[i].pointB);
}

TEST(RefineV3Samples, SelectionIsRepeatableAndSpreadOverSurfaceDirections)
{
    const ScanIn scan = gridScan({0.5, 0.5, 0}, glm::dmat4(1.0));
    ScanImage image;
    ScanOut out;
    buildRangeImage(scan, Params{}, 2, image, out);
    Params params;
    params.samplesPerScan = 600;
    const auto first = selectSamples(image, 3, 0, params), again = selectSamples(image, 3, 0, params);
    EXPECT_EQ(first, again);
    ASSERT_EQ(first.size(), 600u);
    EXPECT_NE(selectSamples(image, 4, 0, params), first);  // another scan's seed
    // Six faces of the room and the pillar's four: no direction takes most of the samples.
    int up = 0;
    // The room and the pillar have faces in six directions between them, so an even spread of 600
    // samples puts about 100 on upward ones. The bounds of 30 and 200 leave room around that.
    for (const std::int32_t i : first) up += image.normals[3 * std::size_t(i) + 2] > 0.9f;
    EXPECT_LT(up, 200);
    EXPECT_GT(up, 30);
    // At most `samplesPerScan` clean cells: every one, in cell order.
    params.samplesPerScan = 100000;
    std::vector<std::int32_t> clean;
    // A cell holds an index into the image's normals, or a negative number when it is empty, so
    // the sign is tested before the weight is read. A weight of 0 marks a cell without a clean
    // normal.
    for (const std::int32_t i : image.levels[1].cells)
        if (i >= 0 && image.normalWeights[std::size_t(i)] > 0) clean.push_back(i);
    EXPECT_EQ(selectSamples(image, 3, 1, params), clean);
}

}  // namespace
}  // namespace zelt::sr
