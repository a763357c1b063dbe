// The used pairs of a landed block fitted once more where the solve laid their clouds: two scans of the test room
// lying where they belong, each with its scanner. A used pair whose own fit left B 2 cm and 0.3 degrees off takes
// the finer fit's relative pose (the clouds' true one); a pair the solve did not use, one with a scan outdoors,
// one whose finer fit lies farther from its own than the fits match points, and every pair with the other
// engine, keeps its own. The pairs' figures stay those of their registration.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "app/registration/pair_refit.h"
#include "app/registration/rooms.h"
#include "cloud/cloud_bake.h"
#include "cloud/cloud_pose.h"
#include "registration/scan_kind.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct BatchFinerFit : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
};

TEST_F(BatchFinerFit, AUsedPairTakesTheFinerFitWhereTheSolveLaidItsClouds)
{
    struct Case {
        const char* what;
        bool used;
        int engine;
        std::int32_t kindOfB;  // kScanUnknown: as its points and scanner tell (indoors)
        double ownShift;       // how far the pair's own fit left B, metres (and 0.3 degrees)
        bool refitted;
    };
    const Case cases[] = {{"used, levelled ICP", true, kEngineLevelledIcp, kScanUnknown, 0.02, true},
                          {"not used", false, kEngineLevelledIcp, kScanUnknown, 0.02, false},
                          {"used, the other engine", true, kEngineCloudMatch, kScanUnknown, 0.02, false},
                          {"used, B scanned outdoors", true, kEngineLevelledIcp, kScanOutdoor, 0.02, false},
                          {"used, the fit 20 cm from the pair's own", true, kEngineLevelledIcp, kScanUnknown, 0.2, false}};
    for (const Case& c : cases) {
        // B's frame in A's as the pair's own fit left it.
        const PoseMatrix off = test::yawAndShift(0.3, c.ownShift, -0.01);
        list->clouds.clear();
        reg().pairs.clear();
        list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/scan_1.las");
        list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/scan_2.las");
        const std::array<double, 3> stations[2] = {{0.5, 0.3, 1.5}, {1.5, -0.8, 1.5}};
        for (std::size_t i = 0; i < 2; ++i) {
            const CloudSlot& s = list->clouds[i];
            reg().stations[s.id] = stations[i];
            reg().pairingPoses[s.id] = s.pose;
            reg().cloudSolveState[s.id] = i == 0 ? 1 : 2;
        }
        reg().settings.engine = c.engine;
        reg().kindOverrides.clear();
        if (c.kindOfB != kScanUnknown) reg().kindOverrides[list->clouds[1].id] = c.kindOfB;
        RegPair p;
        p.A = list->clouds[0].id;
        p.B = list->clouds[1].id;
        p.status = kPairPose;
        p.used = c.used;
        p.relPose = off;
        p.result.fitness = 0.3;
        p.result.rmse_m = 0.008;
        reg().pairs.push_back(p);
        EXPECT_EQ(fitUsedPairsFiner(reg()), c.refitted ? 1 : 0) << c.what;
        const RegPair& after = reg().pairs.front();
        const double shift = pointDistance(transformPoint(after.relPose, stations[1]), stations[1]);
        const double turn = poseAngleBetweenDeg(after.relPose, kIdentityPose);
        if (c.refitted) {
            EXPECT_LT(shift, 0.003) << c.what;
            EXPECT_LT(turn, 0.03) << c.what;
        } else {
            EXPECT_EQ(after.relPose, off) << c.what;
        }
        EXPECT_EQ(after.result.fitness, 0.3) << c.what;
        EXPECT_EQ(after.result.rmse_m, 0.008) << c.what;
    }
}

}  // namespace
}  // namespace zelt
