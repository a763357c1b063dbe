// A picture over frames continues only while its key holds and its drawing order begins with what was drawn.
#include "render/picture_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelt {
namespace {

// The rows run in order on one PictureProgress, so each expectation rests on what the rows above
// left drawn. Adding or moving a row shifts the ranges after it.
TEST(PictureProgress, ContinuesWhileTheKeyHoldsAndTheOrderBeginsWithWhatWasDrawn)
{
    const std::vector<PictureRun> whole = {{7, 0, 100}};
    struct Step {
        const char* what;
        std::uint64_t key;
        std::vector<PictureRun> runs;
        std::uint64_t budget;
        bool forgetFirst;
        bool restart;
        std::uint64_t from, to;
        bool complete;
    };
    // With a budget of 40 the first three rows draw 0 to 40, 40 to 80 and 80 to 100, the last cut
    // short by the 100 points. After 140 points, 120 of run 7 and 20 of run 9 are drawn, so a run
    // 7 grown to 130 differs from position 120 on and restarts.
    const std::vector<Step> steps = {
        {"the first frame", 1, whole, 40, false, true, 0, 40, false},
        {"the same picture", 1, whole, 40, false, false, 40, 80, false},
        {"the same points in other runs", 1, {{7, 0, 50}, {7, 50, 50}}, 40, false, false, 80, 100, true},
        {"nothing left", 1, whole, 40, false, false, 100, 100, true},
        {"points added after the end", 1, {{7, 0, 120}, {9, 0, 30}}, 40, false, false, 100, 140, false},
        {"points added in the middle", 1, {{7, 0, 130}, {9, 0, 30}}, 40, false, true, 0, 40, false},
        {"fewer points than were drawn", 1, {{7, 0, 30}}, 40, false, true, 0, 30, true},
        {"another key", 2, whole, 40, false, true, 0, 40, false},
        {"another look", 2, {{8, 0, 100}}, 40, false, true, 0, 40, false},
        {"targets drawn over", 2, {{8, 0, 100}}, 40, true, true, 0, 40, false},
        {"no limit", 2, {{8, 0, 100}}, 0, false, false, 40, 100, true},
        {"an empty picture", 2, {}, 40, false, true, 0, 0, true},
    };
    PictureProgress picture;
    EXPECT_TRUE(picture.complete()) << "nothing is drawn before the first frame";
    for (const Step& s : steps) {
        // Forgetting comes before next, so this step restarts although key and runs are unchanged.
        if (s.forgetFirst) picture.forget();
        const PictureStep step = picture.next(s.key, s.runs, s.budget);
        EXPECT_EQ(step.restart, s.restart) << s.what;
        EXPECT_EQ(step.from, s.from) << s.what;
        EXPECT_EQ(step.to, s.to) << s.what;
        EXPECT_EQ(picture.complete(), s.complete) << s.what;
    }
}

}  // namespace
}  // namespace zelt
