// A landing's point budget from frame to frame: how it grows after the upload, and that every landing ends
// within a bounded number of frames, however its cloud's levels are shaped.
#include "render/landing_budget.h"
#include "render/node_culling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zelt::BudgetOutcome;
using zelt::kNoPointLimit;

constexpr std::uint64_t M = 1000000;

TEST(LandingBudget, GrowsUntilTheWholePicture)
{
    struct Case {
        std::uint64_t budget;
        BudgetOutcome outcome;
        std::uint64_t next;
        const char* why;
    } cases[] = {
        {M, {0, 5 * M}, 0, "nothing left out: the landing is over"},
        {M, {2 * M, 100 * M}, 4 * M, "four times as many"},
        {M, {9 * M, 100 * M}, 9 * M, "at least the next level"},
        {M, {13 * M, 14 * M}, kNoPointLimit, "the next level is most of the picture: all of it next"},
        {4 * M, {6 * M, 16 * M}, kNoPointLimit, "exactly half: all of it next"},
        {kNoPointLimit, {0, 14 * M}, 0, "the frame without a limit ends it"},
        {kNoPointLimit / 3, {1, kNoPointLimit}, kNoPointLimit / 3, "no overflow near the top"},
    };
    for (const Case& c : cases) EXPECT_EQ(zelt::nextLandingBudget(c.budget, c.outcome), c.next) << c.why;
}

// What a frame within `budget` leaves out of a cloud whose view holds `levels` points per level, coarsest first:
// whole levels, the coarsest always.
BudgetOutcome outcomeOf(const std::vector<std::uint64_t>& levels, std::uint64_t budget)
{
    BudgetOutcome out;
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        out.inView += levels[i];
        if (out.withNextLevel == 0 && i > 0 && kept + levels[i] > budget) out.withNextLevel = kept + levels[i];
        if (out.withNextLevel == 0) kept += levels[i];
    }
    return out;
}

TEST(LandingBudget, EveryLandingEndsWithinItsFramesAfterTheUpload)
{
    struct Case {
        std::vector<std::uint64_t> levels;
        int uploadFrames;
        int framesAfter;  // until the landing is over
        const char* why;
    } cases[] = {
        {{12000, 230000}, 1, 1, "a small cloud lands whole in the frame its upload ends"},
        {{2100000, 11800000}, 4, 2, "the cube of 20 M points: its root, then the whole picture"},
        {{1 * M, 3 * M, 12 * M, 48 * M}, 3, 4, "levels four times larger each: a level more a frame, then all"},
        {{1 * M, 5 * M, 30 * M, 180 * M, 1080 * M, 6480 * M}, 2, zelt::kLandingRefineFrames + 1,
         "levels six times larger each: the cap ends it with a frame of the whole picture"},
        {{600 * M}, 10, 1, "one level: whole, however large"},
    };
    for (const Case& c : cases) {
        zelt::LandingRefinement landing;
        landing.start();
        std::uint64_t last = 0;  // the budget of the frame that ended the landing
        for (int frame = 0; landing.refining() && frame < 100; ++frame) {
            const bool uploading = frame + 1 < c.uploadFrames;  // the upload ends in its last frame
            last = landing.budget();
            landing.afterFrame(outcomeOf(c.levels, last), uploading);
            if (uploading) {
                EXPECT_EQ(landing.budget(), zelt::kLandingFramePoints) << c.why << ": the upload's frames";
            }
        }
        EXPECT_FALSE(landing.refining()) << c.why;
        EXPECT_EQ(landing.framesAfterUpload(), c.framesAfter) << c.why;
        EXPECT_LE(landing.framesAfterUpload(), zelt::kLandingRefineFrames + 1) << c.why;
        EXPECT_EQ(outcomeOf(c.levels, last).withNextLevel, 0u) << c.why << ": the last frame drew the whole picture";
    }
}

TEST(LandingBudget, AViewWithoutALandingHasNoLimit)
{
    zelt::LandingRefinement landing;
    EXPECT_FALSE(landing.refining());
    landing.afterFrame({5 * M, 10 * M}, false);
    EXPECT_EQ(landing.budget(), 0u) << "no upload started it";
    EXPECT_EQ(landing.framesAfterUpload(), 0);
}

}  // namespace
