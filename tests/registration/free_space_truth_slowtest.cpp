// What the true poses of the generated jobs break of each scanner's free space: every pair of stations of the
// house (three layouts) and of the corridor, at its true relative pose, measured as the block search measures a
// pair. No true pair may fail the indoor gates (S, the mostly-indoor one, and M). The worst shares are printed:
// a room swapped for a like one breaks about 2 %, and true door pairs of two layouts break 1.8 % and 3.0 % of one
// scanner, so no gate below 2 % keeps every true pair.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "cloud/cloud_pose.h"
#include "registration/icp_step.h"
#include "registration/search_params.h"
#include "registration/visibility_sphere.h"
#include "scan_job_pairs.h"

namespace zelt {
namespace {

// b's local frame into a's, column-major.
Pose4 relativeTruth(const test::ScanStation& a, const test::ScanStation& b)
{
    const RigidPose rel = composePoses(invertPose(a.worldFromLocal), b.worldFromLocal);
    Pose4 m = kIdentityPose;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[std::size_t(c * 4 + r)] = rel.r[std::size_t(r * 3 + c)];
        m[std::size_t(12 + r)] = rel.t[std::size_t(r)];
    }
    return m;
}

const test::ScanJobData& houseWithSeed(std::int32_t seed)
{
    static std::map<std::int32_t, test::ScanJobData> jobs;
    auto it = jobs.find(seed);
    if (it == jobs.end()) {
        ScanJobParams params = test::houseScanParams();
        params.seed = seed;
        it = jobs.emplace(seed, test::makeScanJob(params)).first;
    }
    return it->second;
}

TEST(FreeSpaceTruth, NoTruePairOfTheGeneratedJobsFailsTheIndoorGates)
{
    const SearchParams p;  // the search's margins, sphere bins and sample
    const FreeSpaceGate gates[] = {freeSpaceGate(p, true, 1, 1), freeSpaceGate(p, false, 1, 1)};
    const struct {
        const char* name;
        const test::ScanJobData* job;
    } jobs[] = {
        {"house (seed 7)", &test::scanJob()},
        {"house (seed 3)", &houseWithSeed(3)},
        {"house (seed 11)", &houseWithSeed(11)},
        {"corridor", &test::corridorJob()},
    };
    for (const auto& j : jobs) {
        ASSERT_TRUE(j.job->ok) << j.name;
        const std::vector<test::ScanStation>& stations = j.job->stations;
        std::vector<VisibilitySphere> spheres(stations.size());
        for (std::size_t i = 0; i < stations.size(); ++i)
            spheres[i].buildFromXyz(stations[i].xyz, {0, 0, 0}, p.sphereBin, std::size_t(p.sphereMaxPoints));
        double worst = 0;
        std::string worstPair;
        int pairs = 0;
        for (std::size_t a = 0; a < stations.size(); ++a)
            for (std::size_t b = a + 1; b < stations.size(); ++b) {
                if (!spheres[a].reliable || !spheres[b].reliable) continue;
                const Pose4 pose = relativeTruth(stations[a], stations[b]);
                const std::size_t cap = std::size_t(p.freeSpacePoints);
                const double inA =
                    freeSpaceViolation(spheres[a], stations[b].xyz, pose, p.freeSpaceMargin, p.freeSpaceRelMargin, cap).share;
                const double inB = freeSpaceViolation(spheres[b], stations[a].xyz, poseInverse(pose), p.freeSpaceMargin,
                                                      p.freeSpaceRelMargin, cap).share;
                ++pairs;
                for (const FreeSpaceGate& gate : gates)
                    EXPECT_FALSE(freeSpaceGateFails(p, gate, inA, inB)) << j.name << ", gate " << gate.tag << ": "
                                                                        << stations[a].name << " / " << stations[b].name
                                                                        << " " << inA << " " << inB;
                if (std::max(inA, inB) > worst) {
                    worst = std::max(inA, inB);
                    worstPair = stations[a].name + " / " + stations[b].name;
                }
            }
        std::printf("  %s: %zu stations, %d pairs, the worst true pose breaks %.2f %% (%s)\n", j.name, stations.size(),
                    pairs, worst * 100, worstPair.c_str());
    }
}

}  // namespace
}  // namespace zelt
