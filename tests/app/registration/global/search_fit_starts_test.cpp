// The places the global search's fits give a cloud from the clouds the run placed: each fit carried from where the
// search found the clouds into where they stand now, either way round, those from clouds not placed left out, the
// fits breaking the least free space first.
#include "app/registration/global/global_search.h"
#include "app/registration/global/search_fit_starts.h"
#include "cloud/cloud_bake.h"
#include "registration/synthetic_rooms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

double apart(const PoseMatrix& x, const PoseMatrix& y)
{
    double worst = 0;
    for (std::size_t i = 0; i < 16; ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
    return worst;
}

// Four scans in their own frames (world = truth x local), found by the search where `starts` stood them and solved
// since into the fixed cloud's frame, all by one move. Scan 2 is the suspect one: scans 0 and 3 are placed, scan 1
// is not.
TEST(SearchFitStarts, CarryEachFitFromWhereTheSearchFoundTheCloudsLeastFreeSpaceFirst)
{
    const std::vector<Pose4> truths{test::yawAndShift(0, 0, 0), test::yawAndShift(90, 4, 0),
                                    test::yawAndShift(200, 4, 5), test::yawAndShift(-30, 0, 5)};
    const std::vector<Pose4> starts{test::yawAndShift(10, 1, 2), test::yawAndShift(0, 0, 0),
                                    test::yawAndShift(-45, 3, -1), test::yawAndShift(120, 0, 0)};
    const Pose4 solved = test::yawAndShift(33, -7, 2);
    std::vector<PoseMatrix> now;
    for (const Pose4& t : truths) now.push_back(multiplyPoses(solved, t));
    // The fit of the search between scans a and b (b into a, where the search found them), `off` moving b along.
    const auto fit = [&](std::size_t a, std::size_t b, const Pose4& off) {
        return multiplyPoses(multiplyPoses(multiplyPoses(starts[a], inversePose(truths[a])),
                                           multiplyPoses(truths[b], off)),
                             inversePose(starts[b]));
    };
    const Pose4 right = test::yawAndShift(0, 0, 0), along = test::yawAndShift(0, 5, 0);
    const auto solution = [](const Pose4& pose, double freeSpace) {
        EdgeSolution s;
        s.pose = pose;
        s.freeSpaceMax = freeSpace;
        return s;
    };
    GlobalSearchJob job;
    job.scanIds = {11, 12, 13, 14};
    job.posesAtStart = starts;
    PairEdge fromPlaced;  // the suspect scan as b
    fromPlaced.a = 0, fromPlaced.b = 2;
    fromPlaced.solutions = {solution(fit(0, 2, along), 0.05), solution(fit(0, 2, right), 0.009)};
    PairEdge toPlaced;  // the suspect scan as a
    toPlaced.a = 2, toPlaced.b = 3;
    toPlaced.solutions = {solution(fit(2, 3, right), -1), solution(fit(2, 3, right), 0.002)};
    PairEdge fromUnplaced;
    fromUnplaced.a = 1, fromUnplaced.b = 2;
    fromUnplaced.solutions = {solution(fit(1, 2, right), 0.0001)};
    PairEdge elsewhere;
    elsewhere.a = 0, elsewhere.b = 3;
    elsewhere.solutions = {solution(fit(0, 3, right), 0.0001)};
    job.results = {fromPlaced, toPlaced, fromUnplaced, elsewhere};

    const std::vector<SearchFitStart> got = searchFitStarts(job, 2, now, {true, false, false, true});
    const PoseMatrix alongNow = multiplyPoses(now[2], along);
    struct Expected {
        double freeSpace;
        const PoseMatrix& pose;
    };
    const Expected expected[] = {{0.002, now[2]}, {0.009, now[2]}, {0.05, alongNow}, {-1, now[2]}};
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].freeSpace, expected[i].freeSpace);
        EXPECT_LT(apart(got[i].pose, expected[i].pose), 1e-9);
    }
    EXPECT_EQ(searchFitStarts(job, 2, now, {false, true, false, false}).size(), 1u);
    EXPECT_TRUE(searchFitStarts(job, 7, now, {true, true, true, true}).empty());
}

}  // namespace
}  // namespace zelt
