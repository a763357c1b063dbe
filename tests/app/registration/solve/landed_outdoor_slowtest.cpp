// The check of a landed block on the generated site of seed 7 with its stations outside, each scan written
// where it belongs and without a station record (the scan window's default range scale error), every pair Find
// pairs offers used by the solve: one outdoor station moved 4 m and one turned half a turn about its scanner break
// their neighbours' free space and are suspect; no station is named for breaking that of one laid right (seen
// from scanners on the ground below, right stations broke 15-80 % of each other's).
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "app/registration/solve/landed_check.h"
#include "app/registration/global_run.h"
#include "app/registration/load_all.h"
#include "cloud/cloud_bake.h"
#include "cloud/cloud_pose.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zelt {
namespace {

struct LandedOutdoor : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
};

TEST_F(LandedOutdoor, AStationMovedAndOneTurnedAreSuspectAndNoneIsNamedForOneLaidRight)
{
    ScanJobParams params;
    params.seed = 7;
    params.outputFrame = 2;
    params.writeReference = false;
    params.writeObj = false;
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(test::writeJobScans(dir / "job", params, files));
    ASSERT_GE(files.size(), 40u);
    ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
    for (CloudSlot& s : list->clouds) s.locked = false;
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    test::findPairs(reg());
    // Two outdoor stations laid wrong: one 4 m along, one half a turn about its scanner.
    std::vector<std::size_t> outdoor;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].find("_out_") != std::string::npos) outdoor.push_back(i);
    ASSERT_GE(outdoor.size(), 4u);
    const std::size_t moved = outdoor[outdoor.size() / 3], turned = outdoor[2 * outdoor.size() / 3];
    {
        CloudSlot& s = list->clouds[moved];
        PoseMatrix shift = kIdentityPose;
        shift[12] = 4;
        ASSERT_TRUE(s.setPoseMatrix(multiplyPoses(shift, s.pose)));
        list->applyCloudTransform(int(moved), false);
    }
    {
        std::array<double, 3> scanner{};
        ASSERT_TRUE(reg().stationNow(list->clouds[turned].id, scanner));
        CloudSlot& s = list->clouds[turned];
        PoseMatrix half = kIdentityPose;
        half[0] = half[5] = -1;
        half[12] = 2 * scanner[0];
        half[13] = 2 * scanner[1];
        ASSERT_TRUE(s.setPoseMatrix(multiplyPoses(half, s.pose)));
        list->applyCloudTransform(int(turned), false);
    }
    // The solve used every pair Find pairs offered, each agreeing with where it left its two scans.
    for (RegPair& p : reg().pairs) {
        p.status = kPairPose;
        p.used = true;
        p.relPose = multiplyPoses(inversePose(list->clouds[std::size_t(list->loadedSlotForId(p.A))].pose),
                                  list->clouds[std::size_t(list->loadedSlotForId(p.B))].pose);
    }
    for (const CloudSlot& s : list->clouds) reg().cloudSolveState[s.id] = s.id == reg().fixedCloudId ? 1 : 2;
    checkLandedBlock(reg());
    std::printf("%s\n", reg().solveNote.c_str());
    // What the free space says of each station (the other checks read the pairs' fits, not measured here). The
    // turned station stays joined to the block through a pair whose free space it still fits, so the stations
    // whose free space its points break are named with it; none is named for another's.
    const std::string movedName = reg().cloudName(list->clouds[moved].id), turnedName = reg().cloudName(list->clouds[turned].id);
    for (std::size_t i = 0; i < list->clouds.size(); ++i) {
        const auto why = reg().stateReasons.find(list->clouds[i].id);
        const bool brokeFreeSpace = why != reg().stateReasons.end() && why->second.find("free space") != std::string::npos;
        if (i == moved || i == turned) {
            EXPECT_TRUE(brokeFreeSpace) << files[i];
        } else if (brokeFreeSpace) {
            EXPECT_TRUE(why->second.find(movedName) != std::string::npos || why->second.find(turnedName) != std::string::npos)
                << files[i] << ": " << why->second;
        }
    }
}

}  // namespace
}  // namespace zelt
