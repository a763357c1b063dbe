// Moving objects in the program's simulated survey: the house world scanned from three stations outside it, a
// 0.5 x 0.5 x 1.8 m box standing there while the first station scanned only. The box is found; the house, the
// trees and the ground stay.
#include "analysis/moving_objects.h"
#include "cloud/octree/octree_format.h"
#include "synth/scan_sim.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zelt::mov {
namespace {

TEST(MovingObjectsHouse, ABoxOneStationSawIsFoundAndTheStaticWorldStays)
{
    ScanJobParams params;
    params.outlierFrac = 0;  // stray returns in mid-air would be seen through as well: this run is about objects
    ScanRng rng(std::uint64_t(params.seed));
    ScanJobModel world;
    world.build(params, rng);
    std::vector<Station> stations;
    world.planStations(params, rng, stations);
    std::vector<Station> ring;
    for (const Station& s : stations)
        if (s.name.rfind("out_ring_", 0) == 0 && ring.size() < 3) ring.push_back(s);
    ASSERT_EQ(ring.size(), 3u);

    // In front of the house's long wall, so the other stations see the wall behind it (above the horizon there
    // would be only sky, which tells nothing).
    const double bx = ring[0].x + 5, by = -params.houseD / 2 - 0.8, bz = world.groundHeight(bx, by);
    const Vec3 lo{bx - 0.25, by - 0.25, bz}, hi{bx + 0.25, by + 0.25, bz + 1.8};
    ScanJobModel withBox = world;
    withBox.tris.addBox(lo, hi, kPlastic);
    ScanBvh plain, boxed;
    buildScanBvh(plain, world);
    buildScanBvh(boxed, withBox);

    // Points relative to the first station, so they keep their millimetres as floats.
    const double origin[3] = {ring[0].x, ring[0].y, ring[0].z};
    std::vector<std::vector<OctPoint>> scans(3);
    std::vector<MovDetectCloud> clouds(3);
    for (int s = 0; s < 3; ++s) {
        std::vector<ScanPoint> points;
        ScanStats stats;
        scanStation(s == 0 ? boxed : plain, params, ring[std::size_t(s)], 1600, 640, 1.0, 100 + std::uint64_t(s), points, stats);
        for (const ScanPoint& p : points)
            scans[std::size_t(s)].push_back({float(p.x - origin[0]), float(p.y - origin[1]), float(p.z - origin[2]), 0, 0, 0, 255});
        clouds[std::size_t(s)].points = scans[std::size_t(s)].data();
        clouds[std::size_t(s)].count = scans[std::size_t(s)].size();
        clouds[std::size_t(s)].scanner[0] = ring[std::size_t(s)].x - origin[0];
        clouds[std::size_t(s)].scanner[1] = ring[std::size_t(s)].y - origin[1];
        clouds[std::size_t(s)].scanner[2] = ring[std::size_t(s)].z - origin[2];
    }
    auto onBox = [&](const OctPoint& p) {
        const double x = p.x + origin[0], y = p.y + origin[1], z = p.z + origin[2];
        return x > lo.x - 0.03 && x < hi.x + 0.03 && y > lo.y - 0.03 && y < hi.y + 0.03 && z > lo.z + 0.005 && z < hi.z + 0.03;
    };
    std::size_t boxPoints = 0, staticPoints = 0;
    for (const std::vector<OctPoint>& scan : scans)
        for (const OctPoint& p : scan) (&scan == &scans[0] && onBox(p) ? boxPoints : staticPoints) += 1;
    ASSERT_GT(boxPoints, 200u) << "the first station sees the box";

    std::vector<MovDetectCloudResult> results;
    MovDetectReport report;
    ASSERT_TRUE(detectMovingObjects(clouds, MovDetectParams{}, nullptr, nullptr, results, &report)) << report.error;
    std::size_t foundBox = 0, foundStatic = 0;
    for (int s = 0; s < 3; ++s)
        for (const std::uint32_t i : results[std::size_t(s)].points)
            (s == 0 && onBox(scans[0][i]) ? foundBox : foundStatic) += 1;
    std::printf("house world: %zu of %zu box points found, %zu of %zu static points taken, %u clusters, %.2f s\n", foundBox,
                boxPoints, foundStatic, staticPoints, report.clusters, report.seconds);
    EXPECT_GE(double(foundBox), 0.9 * double(boxPoints));
    EXPECT_LE(double(foundStatic), 0.001 * double(staticPoints));
}

}  // namespace
}  // namespace zelt::mov
