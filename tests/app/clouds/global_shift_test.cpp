// The global shift rule: the project's offset first when set and not zero, else the first loaded cloud's; an
// offset that is not a finite number counts as none and is flagged.
#include <cmath>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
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

// The frame loop publishes the shift in force for the readers of the shared state: a cloud's when the project
// has none, the project's once it is set, and none once the shifted cloud is gone.
TEST(GlobalShift, TheShiftInForceIsPublishedAndFollowsTheProjectAndTheClouds)
{
    App app;
    app.cloudList.addLoadedCloud(std::make_shared<LoadedOctree>(), "/data/far.las");
    app.cloudList.clouds.back().shift[0] = 650000;
    app.cloudList.clouds.back().shift[1] = 5200000;
    auto published = [&] {
        return std::array<double, 4>{double(app.shared.publishedShiftSet.load()), app.shared.publishedShift[0].load(),
                                     app.shared.publishedShift[1].load(), app.shared.publishedShift[2].load()};
    };
    publishGlobalShift(app);
    EXPECT_EQ(published(), (std::array<double, 4>{1, 650000, 5200000, 0})) << "the cloud's";
    EXPECT_EQ(app.shared.globalShiftSet.load(), 0) << "the project's own shift stays unset";

    app.shared.globalShift[0].store(1000);
    app.shared.globalShiftSet.store(1);
    publishGlobalShift(app);
    EXPECT_EQ(published(), (std::array<double, 4>{1, 1000, 0, 0})) << "the project's";

    app.shared.globalShiftSet.store(0);
    app.cloudList.clouds.clear();
    publishGlobalShift(app);
    EXPECT_EQ(published(), (std::array<double, 4>{0, 0, 0, 0})) << "none";
}

}  // namespace
}  // namespace zelt
