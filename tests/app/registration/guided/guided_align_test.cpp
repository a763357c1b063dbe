// The guided registration's alignment jobs in an App without a window: the block search between two generated
// scans, ICP of a pair, the jobs that settle without a worker (one bundle, a thin seam), the refusals, the
// look-ahead taken over only while both poses hold, the samples' stride and shades, and the candidate's line.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "core/thread_start.h"
#include "app/project/flow.h"
#include "app/registration/rooms.h"
#include "registration/icp_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace zelt {
namespace {

// An L-shaped suite: no half turn maps its outline onto itself.
std::vector<float> suite(std::uint32_t seed)
{
    // The three boxes meet at the plane x = 5: the first ends there, the second starts there with
    // y from -3 to 0, and the third adds only a strip for y from 0 to 4, the part the second box
    // does not reach. The seed varies the sampled points, so two scans of the suite share its
    // shape but not their points.
    return test::sampleBoxes({{{-5, -3, 0}, {5, 4, 3}, 0x3F & ~0x02}, {{5, -3, 0}, {9, 0, 3}, 0x3F & ~0x01}, {{5, 0, 0}, {6, 4, 3}, 0x01}},
                             0.06, seed);
}

struct GuidedAlign : test::AppFixture {
    GuidedAlignment& guided() { return app->registrationPart.guided; }
    // The id is read from the back of the list, so this relies on addLoadedCloud appending the
    // slot before it returns. The name becomes the file name that the progress and status texts
    // show, "a" giving "a.las".
    std::uint64_t add(const std::vector<float>& xyz, const std::string& name)
    {
        list->addLoadedCloud(test::cloudOf(xyz), "/job/" + name + ".las");
        return list->clouds.back().id;
    }
    static GuidedBundle bundleOf(std::uint64_t id) { return GuidedBundle{{id}}; }
    // Polls without a time limit, so a worker that never sets done hangs the test here. The join
    // comes before any result is read: only then are the candidates and the message the worker
    // wrote certain to be complete and visible to this thread. Call it only for a job whose worker
    // was started.
    static void waitDone(GuidedAlignJob& job)
    {
        while (!job.done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(job.done.load());
        job.worker.join();
    }
    // Elements 12 and 13 are the x and y of the translation. Height and rotation are left out, so
    // a small result says nothing about the yaw.
    static double distanceToTruth(const PoseMatrix& pose, const Pose4& truth)
    {
        return std::hypot(pose[12] - truth[12], pose[13] - truth[13]);
    }
};

TEST_F(GuidedAlign, TheBlockSearchGivesItsPosesBestFirstAndOneOfThemIsTheTruth)
{
    // Cloud b is sampled in a's frame and then moved by the inverse of truth, so the pose that
    // brings it back onto a is truth itself. The yaw of -70 is far too large to count on a local
    // refinement, hence the search mode.
    const Pose4 truth = test::yawAndShift(-70, 1.0, 0.5);
    const std::uint64_t a = add(suite(1), "a"), b = add(test::moved(suite(2), poseInverse(truth)), "b");
    GuidedAlignJob& job = guided().guidedJob;
    ASSERT_TRUE(guided().start(job, bundleOf(a), bundleOf(b), a, b, 3, kGuidedSearch));
    EXPECT_EQ(guided().pendingOrigin, 3);
    std::vector<JobProgressEntry> lines;
    guided().listProgress(lines);
    // The lines are listed before running is read. A job that still runs now was also running when
    // it was listed, so its line must be there; a job that has finished meanwhile may have none,
    // and nothing is checked.
    if (job.running.load()) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_STREQ(lines[0].title, "Guided registration");
        EXPECT_EQ(lines[0].detail, "global search: a.las / b.las");
    }
    EXPECT_FALSE(guided().start(job, bundleOf(a), bundleOf(b), a, b, 4, kGuidedSearch) && job.running.load());
    waitDone(job);
    EXPECT_FALSE(job.running.load());
    ASSERT_TRUE(job.found) << job.message;
    ASSERT_FALSE(job.candidates.empty());
    // The candidates must be in rising order of RMSE, yet the true pose need not be the first: it
    // is enough that one of them lies within 2 cm of it.
    bool truthFound = false;
    for (std::size_t i = 0; i < job.candidates.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(job.candidates[i - 1].rmse, job.candidates[i].rmse);
        }
        truthFound = truthFound || distanceToTruth(job.candidates[i].pose, truth) < 0.02;
    }
    EXPECT_TRUE(truthFound);
    // Three floats a point and one shade byte a point, with no point skipped: a cloud this small
    // is taken at stride 1.
    EXPECT_EQ(job.referenceSample.size(), 3 * list->clouds[0].octree->points.size());
    EXPECT_EQ(job.referenceShade.size(), job.referenceSample.size() / 3);
    EXPECT_TRUE(std::isnan(job.referenceScanner[0]));  // no station record
}

TEST_F(GuidedAlign, RefiningThePairFindsTheSmallErrorWithoutFreeSpaceWhenNoScannerIsKnown)
{
    // Refinement starts from where the clouds stand, so the error put in is small, a yaw of 2 and
    // a shift of some 18 cm, unlike the one the block search has to solve.
    const Pose4 truth = test::yawAndShift(2, 0.15, -0.1);
    const std::uint64_t a = add(test::room(1), "a"), b = add(test::moved(test::room(2), poseInverse(truth)), "b");
    GuidedAlignJob& job = guided().lookAheadJob;
    ASSERT_TRUE(guided().start(job, bundleOf(a), bundleOf(b), a, b, kLookAheadOrigin, kGuidedRefinePair));
    EXPECT_EQ(guided().pendingOrigin, -1);  // only the main job hands an origin to the flow
    std::vector<JobProgressEntry> lines;
    guided().listProgress(lines);
    if (job.running.load()) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].detail, "next pair, ahead -- refining the pair: a.las / b.las");
    }
    waitDone(job);
    ASSERT_TRUE(job.found) << job.message;
    ASSERT_EQ(job.candidates.size(), 1u);
    const GuidedCandidate& c = job.candidates[0];
    EXPECT_LT(distanceToTruth(c.pose, truth), 0.01);
    // These are the limits guidedIcpKept applies, fit at least 0.05 and RMSE at most 0.03, so a
    // found candidate cannot lie outside them.
    EXPECT_GE(c.fit, 0.05);
    EXPECT_LE(c.rmse, 0.03);
    // -1 marks free space that was not measured; neither cloud here has a known scanner position
    // to look from.
    EXPECT_EQ(c.freeSpaceRef, -1);
    EXPECT_EQ(c.freeSpaceMoving, -1);
}

TEST_F(GuidedAlign, JobsThatSettleAtOnceAndStartsThatAreRefused)
{
    const std::uint64_t a = add(test::room(1), "a"), b = add(test::room(2), "b");
    GuidedAlignJob& job = guided().guidedJob;
    // No cloud has the id 999, so the start is refused before an origin is recorded. A refusal
    // that left pendingOrigin set would announce a result that never comes.
    EXPECT_FALSE(guided().start(job, bundleOf(a), bundleOf(999), a, 999, 0, kGuidedSearch));
    EXPECT_EQ(guided().pendingOrigin, -1);
    {
        // The scope makes the one thread start fail. The job must then be back at rest, neither
        // running nor joinable and with no origin pending, and the call count of 1 shows that the
        // start is not tried again.
        ThreadStartFailureScope refused(1);
        EXPECT_FALSE(guided().start(job, bundleOf(a), bundleOf(b), a, b, 0, kGuidedSearch));
        EXPECT_EQ(threadStartCalls(), 1u);
    }
    EXPECT_FALSE(job.running.load());
    EXPECT_FALSE(job.worker.joinable());
    EXPECT_EQ(guided().pendingOrigin, -1);

    // Two clouds of one bundle of links: one identity candidate, no worker.
    list->cloudLinks.push_back(CloudLink{a, b});
    // Both modes take the same shortcut: start returns true with done already set, so a caller
    // that polls done needs no special case, but there is no worker to join. The colour of -2 and
    // the free space of -1 stand for values not measured.
    for (const int mode : {kGuidedSearch, kGuidedRefinePair}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(guided().start(job, bundleOf(a), bundleOf(b), a, b, 2, mode));
        EXPECT_FALSE(job.worker.joinable());
        EXPECT_TRUE(job.done.load());
        EXPECT_TRUE(job.found);
        EXPECT_EQ(job.message, "already in the same bundle");
        ASSERT_EQ(job.candidates.size(), 1u);
        EXPECT_EQ(job.candidates[0].pose, kIdentityPose);
        EXPECT_EQ(job.candidates[0].colour, -2);
        EXPECT_EQ(job.candidates[0].freeSpaceRef, -1);
        EXPECT_EQ(guided().pendingOrigin, 2);
    }
    list->cloudLinks.clear();

    // The merged bundles round their seam: 999 points near it settle, 1000 start the worker.
    std::vector<float> few;
    // A flat grid of 40 by 25 points, 10 cm apart: the last one, i = 999, lies at x = 3.9 and y =
    // 2.4. Leaving out just that point gives the 999 case, so the two runs differ only by the one
    // point that reaches the limit.
    for (int i = 0; i < 1000; ++i) few.insert(few.end(), {float(i % 40) * 0.1f, float(i / 40) * 0.1f, 0.0f});
    for (const int count : {999, 1000}) {
        SCOPED_TRACE(count);
        const std::uint64_t c = add(std::vector<float>(few.begin(), few.begin() + 3 * count), "few" + std::to_string(count));
        ASSERT_TRUE(guided().start(job, GuidedBundle{{a, b}}, bundleOf(c), a, c, 5, kGuidedRefineBundles));
        EXPECT_EQ(guided().pendingOrigin, 5);
        if (count == 999) {
            EXPECT_FALSE(job.worker.joinable());
            EXPECT_TRUE(job.done.load());
            EXPECT_FALSE(job.found);
            EXPECT_EQ(job.message, "too few points near the seam");
        } else {
            // Refining bundles works on the points alone: no shades are gathered and the scanner
            // position stays NaN. The worker is joined before the test goes on.
            EXPECT_TRUE(job.worker.joinable());
            EXPECT_TRUE(job.referenceShade.empty());
            EXPECT_TRUE(std::isnan(job.movingScanner[0]));
            waitDone(job);
        }
    }
}

TEST_F(GuidedAlign, TheLookAheadIsTakenOverOnlyWhileBothPosesHold)
{
    const std::uint64_t a = add(test::room(1), "a"), b = add(test::room(2), "b");
    GuidedAlignJob& ahead = guided().lookAheadJob;
    // Stands in for a look-ahead that has finished, without a worker. The poses at the start are
    // copied from the list as it is now, so the result counts as current until one of the clouds
    // moves.
    const auto finishedAhead = [&] {
        ahead.referenceCloud = a;
        ahead.movingCloud = b;
        ahead.referencePoseAtStart = list->clouds[0].pose;
        ahead.movingPoseAtStart = list->clouds[1].pose;
        ahead.found = true;
        ahead.message = "";
        ahead.candidates = {GuidedCandidate{test::yawAndShift(1, 0.2, 0), 0.5, 0.4, 0.01}};
        ahead.done = 1;
    };
    std::vector<int> origins;
    guided().onResult = [&](std::int32_t origin) { origins.push_back(origin); };
    finishedAhead();
    // The result is handed on inside this call: onResult gets the origin 1 and the main job gets
    // the candidates without running. Clearing the look-ahead's done flag keeps the same result
    // from being taken a second time.
    guided().align(bundleOf(a), bundleOf(b), a, b, 1);
    EXPECT_EQ(origins, std::vector<int>{1});
    EXPECT_FALSE(ahead.done.load());
    GuidedAlignJob& job = guided().guidedJob;
    EXPECT_FALSE(job.running.load());
    ASSERT_EQ(job.candidates.size(), 1u);
    EXPECT_EQ(job.candidates[0].pose, ahead.candidates[0].pose);
    EXPECT_EQ(job.movingCloud, b);
    EXPECT_EQ(guided().alignMoving.members, std::vector<std::uint64_t>{b});

    // The moving cloud moved by more than 1e-9 since: the main job runs afresh.
    finishedAhead();
    list->clouds[1].pose[13] += 2e-9;
    // The stale look-ahead keeps its done flag, onResult is not called again, and the main job
    // starts with its old candidates cleared.
    guided().align(bundleOf(a), bundleOf(b), a, b, 1);
    EXPECT_EQ(origins.size(), 1u);
    EXPECT_TRUE(ahead.done.load());
    EXPECT_EQ(guided().statusText, "Aligning b.las onto a.las...");
    EXPECT_TRUE(job.candidates.empty());
    // Abandoning clears running and done, so the next align meets an idle job. The poses still
    // differ from the look-ahead's, so that align has to start a thread of its own, and the scope
    // below makes it fail.
    guided().abandon(job);
    EXPECT_FALSE(job.running.load() || job.done.load());
    {
        ThreadStartFailureScope refused(1);
        guided().align(bundleOf(a), bundleOf(b), a, b, 1);
    }
    EXPECT_EQ(guided().statusText, "The alignment could not start.");
    EXPECT_FALSE(job.running.load());
}

TEST(GuidedSample, TheStrideAndTheShadeOfASearchSample)
{
    // The table fits a stride of points / 600000 in whole numbers: 1199999 gives 1 and keeps every
    // point, 1200000 gives 2 and 1800000 gives 3, both of which leave 600000.
    const struct {
        std::size_t points;
        std::size_t taken;
    } strides[] = {{1199999, 1199999}, {1200000, 600000}, {1800000, 600000}};
    for (const auto& s : strides) {
        SCOPED_TRACE(s.points);
        LoadedOctree cloud;
        cloud.points.assign(s.points, OctPoint{1, 2, 3, 0, 0, 0, 77});
        cloud.points[4].x = std::nanf("");  // hidden: left out (a stride-1 or -2 point)
        std::vector<float> xyz;
        std::vector<std::uint8_t> shade;
        sampleSearchCloud(cloud, xyz, shade);
        // Point 4 is visited at strides 1 and 2 and dropped there for its NaN, one point fewer.
        // Stride 3 goes from 3 to 6 and never meets it, so the count stays whole.
        EXPECT_EQ(shade.size(), s.taken - (s.points < 1800000 ? 1 : 0));
        EXPECT_EQ(xyz.size(), 3 * shade.size());
        EXPECT_EQ(shade[0], 77);  // no colour anywhere: the intensity byte
    }
    LoadedOctree cloud;
    cloud.points.assign(10, OctPoint{0, 0, 0, 0, 0, 0, 77});
    // The coloured point is the last one, so the choice between intensity and luminance has to be
    // made over the whole cloud before the first shade is written. The black points then give 0
    // and not their intensity of 77.
    cloud.points[9] = OctPoint{0, 0, 0, 255, 255, 255, 77};
    cloud.points[3] = OctPoint{0, 0, 0, 200, 100, 50, 77};
    std::vector<float> xyz;
    std::vector<std::uint8_t> shade;
    sampleSearchCloud(cloud, xyz, shade);
    EXPECT_EQ(shade[0], 0);  // one coloured point: luminance for all
    // 59.8 + 58.7 + 5.7 is 124.2, which the cast cuts to 124.
    EXPECT_EQ(shade[3], std::uint8_t(0.299 * 200 + 0.587 * 100 + 0.114 * 50));
    EXPECT_EQ(shade[9], 255);
}

TEST(GuidedResult, TheCandidateLineAndTheIcpBounds)
{
    const auto noWarning = [](double, double) { return false; };
    const GuidedCandidate best{kIdentityPose, 0.42, 0.31, 0.010, 0.25, 0.012, 0.004};
    struct Case {
        double runnerUp;
        int current;
        LengthUnit unit;
        const char* text;
    };
    // The runner-up is measured against the best pose whichever one is on show: 0.0114 / 0.010 is
    // 14% worse and called a twin, 0.0115 is 15% and is not. Index 7 is past the end and shows the
    // last pose, whose unset colour and free space are left out of the line. An unstated unit
    // reads as metres.
    const Case cases[] = {
        {0.0114, 0, LengthUnit::metre,
         "fit 42%, structure 31%, RMSE 1.0 cm, colour 0.25 (LOW), free space 1.2 / 0.4%; 2 poses passed, the "
         "runner-up 14% worse in RMSE (a TWIN: check the next pose)"},
        {0.0115, 0, LengthUnit::unstated,
         "fit 42%, structure 31%, RMSE 1.0 cm, colour 0.25 (LOW), free space 1.2 / 0.4%; 2 poses passed, the "
         "runner-up 15% worse in RMSE"},
        {0.0115, 7, LengthUnit::metre, "fit 50%, structure 20%, RMSE 1.1 cm; 2 poses passed, the runner-up 15% worse in RMSE"},
        // In feet the RMSE is in inches: 0.0115 ft is 0.138 in.
        {0.0115, 7, LengthUnit::usSurveyFoot,
         "fit 50%, structure 20%, RMSE 0.1 in; 2 poses passed, the runner-up 15% worse in RMSE"},
        {0.0115, 0, LengthUnit::foot,
         "fit 42%, structure 31%, RMSE 0.1 in, colour 0.25 (LOW), free space 1.2 / 0.4%; 2 poses passed, the "
         "runner-up 15% worse in RMSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GuidedCandidate second{kIdentityPose, 0.5, 0.2, c.runnerUp};
        EXPECT_EQ(guidedResultText({best, second}, c.current, noWarning, {c.unit}), c.text);
    }
    EXPECT_EQ(guidedResultText({}, 0, noWarning, {}), "");
    // An index below zero shows the first pose, and a single pose gets no runner-up clause. The
    // warning function receives the free space as fractions, 0.012 and 0.004, not as the
    // percentages in the text.
    EXPECT_EQ(guidedResultText({best}, -3, [](double ref, double moving) { return ref > 0.01 && moving < 0.01; }, {}),
              "fit 42%, structure 31%, RMSE 1.0 cm, colour 0.25 (LOW), free space 1.2 / 0.4% (WALLS IN EMPTY SPACE: "
              "a wrong pose)");

    const struct {
        double fitness, rmse;
        bool kept;
    } bounds[] = {{0.05, 0.03, true}, {0.0499, 0.03, false}, {0.05, 0.0301, false}, {0.9, 0.001, true}};
    for (const auto& b : bounds) EXPECT_EQ(guidedIcpKept(b.fitness, b.rmse), b.kept) << b.fitness << " " << b.rmse;

    // The change is measured from the identity, not from the step before: 0.9e-9 is within the
    // 1e-9 tolerance, and the further 0.2e-9 brings it to 1.1e-9, beyond it.
    PoseMatrix moved = kIdentityPose;
    moved[5] += 0.9e-9;
    EXPECT_TRUE(poseUnchanged(kIdentityPose, moved));
    moved[5] += 0.2e-9;
    EXPECT_FALSE(poseUnchanged(kIdentityPose, moved));
    std::vector<float> values{5, 1, 4, 2, 3};
    EXPECT_EQ(percentileOf(values, 0.99), 4.0f);  // index floor(4 x 0.99) = 3
    EXPECT_EQ(percentileOf(values, 0.01), 1.0f);
}

}  // namespace
}  // namespace zelt
