// The room plan on the scan job's generated house: the points of the house as a scanner inside it sees them
// (the inner faces of the floor and the ceiling, no glass), a work plane on each room's floor at its middle; the
// plan's four walls lie on the generator's room within 3 cm, with the room's doors.
#include "analysis/rooms/room_plan.h"
#include "synth/scanjob.h"
#include "synth/scanjob_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::roomplan {
namespace {

TEST(RoomPlanHouse, EachRoomOfTheGeneratedHouseHasItsWallsAndDoors)
{
    ScanJobParams p;
    p.siteW = 20, p.siteD = 16, p.trees = 0, p.bushes = 0;
    ScanJobModel model;
    ScanRng rng(std::uint64_t(p.seed));
    model.build(p, rng);
    std::vector<ScanPoint> sampled;
    sampleReferenceCloud(model, 0.025, {0, 0, 0}, 5, sampled);
    std::vector<ScanPoint> seen;
    for (const ScanPoint& q : sampled) {
        const bool inHouse = std::abs(q.x) < p.houseW / 2 && std::abs(q.y) < p.houseD / 2;
        if (inHouse && (q.z < -0.05 || q.z > p.wallH + 0.05)) continue;  // under the floor, above the ceiling
        if (q.r == 150 && q.g == 190 && q.b == 210) continue;              // glass: the scanner sees through it
        seen.push_back(q);
    }
    ASSERT_GE(model.rooms.size(), 4u);
    for (std::size_t i = 0; i < model.rooms.size(); ++i) {
        const ScanRoom& room = model.rooms[i];
        const double cx = (room.x0 + room.x1) / 2, cy = (room.y0 + room.y1) / 2;
        const PointFeed feed = [&](const PointVisitor& visit) {
            for (const ScanPoint& q : seen) visit(float(q.x - cx), float(q.y - cy), float(q.z), -128);
        };
        Result r;
        std::string error;
        ASSERT_TRUE(compute(feed, Params{}, r, &error)) << "room " << i << ": " << error;
        ASSERT_EQ(r.outline.size(), 4u) << "room " << i << ": " << r.summary;
        // Each wall lies on one side of the generator's room: both its ends within 3 cm of that side's line.
        for (const RoomSegment& s : r.outline) {
            const double x0 = s.x0 + cx, y0 = s.y0 + cy, x1 = s.x1 + cx, y1 = s.y1 + cy;
            const bool alongX = std::abs(x1 - x0) > std::abs(y1 - y0);
            const double off = alongX ? std::min(std::max(std::abs(y0 - room.y0), std::abs(y1 - room.y0)),
                                                 std::max(std::abs(y0 - room.y1), std::abs(y1 - room.y1)))
                                      : std::min(std::max(std::abs(x0 - room.x0), std::abs(x1 - room.x0)),
                                                 std::max(std::abs(x0 - room.x1), std::abs(x1 - room.x1)));
            EXPECT_LT(off, 0.03) << "room " << i << " wall from " << x0 << ", " << y0 << " to " << x1 << ", " << y1;
        }
        int doors = 0, found = 0;
        for (const ScanDoor& d : model.doors) doors += d.roomA == int(i) || d.roomB == int(i);
        for (const RoomOpening& o : r.openings) found += o.kind != 1;
        EXPECT_EQ(found, doors) << "room " << i << ": " << r.summary;
    }
}

}  // namespace
}  // namespace zelt::roomplan
