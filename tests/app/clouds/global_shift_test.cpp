// The global shift rule: the project's offset first when set and not zero, else the first loaded cloud's; an
// offset that is not a finite number counts as none and is flagged.
#include <cmath>

#include <gtest/gtest.h>

#include "app/clouds/global_shift.h"

namespace zelt {
namespace {

TEST(GlobalShift, ProjectThenFirstLoadedCloudAndNonFiniteCountsAsNone)
{
    const double nan = std::nan("");
    struct Case {
        const char* what;
        bool projectSet;
        std::array<double, 3> project;
        std::vector<ShiftCandidate> clouds;
        bool found, nonFinite;
        double x;
    } cases[] = {
        {"the project's", true, {500000, 0, 0}, {{true, {1, 2, 3}}}, true, false, 500000},
        {"a zero project offset falls through", true, {0, 0, 0}, {{true, {7, 0, 0}}}, true, false, 7},
        {"an unset project offset falls through", false, {9, 9, 9}, {{true, {7, 0, 0}}}, true, false, 7},
        {"unloaded clouds are skipped", false, {}, {{false, {5, 0, 0}}, {true, {0, 0, 0}}, {true, {0, 6, 0}}}, true, false, 0},
        {"none", false, {}, {{true, {0, 0, 0}}}, false, false, -1},
        {"a project offset that is not a number", true, {nan, 0, 0}, {{true, {3, 0, 0}}}, true, true, 3},
        {"an infinite cloud shift", false, {}, {{true, {INFINITY, 0, 0}}}, false, true, -1},
    };
    for (const Case& c : cases) {
        double out[3] = {-1, -1, -1};
        bool nonFinite = false;
        EXPECT_EQ(chooseGlobalShift(c.projectSet, c.project, c.clouds, out, nonFinite), c.found) << c.what;
        EXPECT_EQ(nonFinite, c.nonFinite) << c.what;
        EXPECT_EQ(out[0], c.x) << c.what;
    }
}

}  // namespace
}  // namespace zelt
