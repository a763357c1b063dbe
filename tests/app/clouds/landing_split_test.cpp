// A cloud large enough for its landing's point loops to be split over workers, in chunks that do not divide it
// evenly, lands with a line that turns and moves it, hides its flat points and colours it by height: the result
// is byte for byte that of the same steps done one after another on pieces too small to be split.
#include "app/app_fixture.h"
#include "app/clouds/files/state_line.h"
#include "cloud/cloud_bake.h"
#include "cloud/colour_modes.h"
#include "cloud/loaded_octree.h"
#include "cloud/point_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zelt {
namespace {

constexpr std::size_t kPoints = 4 * 65536 + 5;
constexpr std::size_t kPiece = 50000;  // under the items a worker takes at least

// Every point different; normals from a pool of a few thousand directions (so that a per-worker table of
// turned normals both hits and collides), some without a normal and one that a turn shrinks to nothing;
// classes, and now and then a deleted (NaN) point.
LoadedOctree variedCloud()
{
    LoadedOctree c;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    std::vector<OctNormal> pool(3000);
    for (OctNormal& nm : pool) {
        const std::uint64_t r = next();
        nm = OctNormal{std::int8_t(r), std::int8_t(r >> 8), std::int8_t(r >> 16), std::uint8_t(r % 11 != 0)};
    }
    pool[0] = OctNormal{0, 0, 0, 1};
    for (int k = 1; k <= 600; ++k) pool[std::size_t(k)] = OctNormal{std::int8_t(k % 9 - 4), std::int8_t(k % 7 - 3), 120, 1};
    c.points.resize(kPoints);
    c.normals.resize(kPoints);
    c.classes.resize(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        const std::uint64_t r = next();
        OctPoint& p = c.points[i];
        p = OctPoint{float(r & 0xffff) / 1311.0f, float((r >> 16) & 0xffff) / 1733.0f, float((r >> 32) & 0xffff) / 3277.0f,
                     std::uint8_t(r >> 48), std::uint8_t(r >> 56), std::uint8_t(i), 0};
        if (i % 9973 == 5) p.x = p.y = p.z = std::nanf("");
        c.normals[i] = pool[std::size_t(r % pool.size())];
        c.classes[i] = std::uint8_t(i % 7);
    }
    c.boundsMax[0] = 50, c.boundsMax[1] = 38, c.boundsMax[2] = 20;
    c.cloudMin[0] = 500, c.cloudMin[1] = 700, c.cloudMin[2] = 40;
    c.filePoints = kPoints;
    return c;
}

struct Steps {
    std::vector<OctPoint> points;
    std::vector<OctNormal> normals;
    std::vector<std::uint8_t> savedColours;
    std::vector<HiddenPoint> flatHidden;
    float boundsMin[3] = {1e30f, 1e30f, 1e30f}, boundsMax[3] = {-1e30f, -1e30f, -1e30f};
};

template <class T>
void appendRun(std::vector<T>& to, const std::vector<T>& from, std::size_t first, std::size_t end)
{
    to.insert(to.end(), from.begin() + std::ptrdiff_t(first), from.begin() + std::ptrdiff_t(end));
}

struct AppLandingSplit : test::AppFixture {};

TEST_F(AppLandingSplit, ALandingSplitOverWorkersMatchesTheSameStepsOnPiecesOneAfterAnother)
{
    const LoadedOctree original = variedCloud();
    CloudSlot placed;
    placed.sourcePath = "/d/a.las";
    placed.position[0] = 3, placed.position[1] = -2, placed.position[2] = 7;
    placed.rotation[2] = 30;
    StateLineInputs in;
    in.hideHorizontal = true;
    in.flatterThanDeg = 25;
    in.colourByHeight = true;
    list->pendingStateLines["/d/a.las"] = cloudStateLine(placed, in);
    list->addLoadedCloud(std::make_shared<LoadedOctree>(original), "/d/a.las");
    ASSERT_EQ(list->clouds.size(), 1u);
    const LoadedOctree& landed = *list->clouds[0].octree;
    ASSERT_TRUE(list->cloudColouredByHeight(0));
    ASSERT_GT(landed.flatHidden.size(), kPoints / 10);

    // The landing started from the identity, so its change is the pose it ended with.
    const PoseMatrix change = list->clouds[0].pose;
    const auto table = list->heightColourRamp();
    Steps serial;
    for (std::size_t first = 0; first < kPoints; first += kPiece) {
        const std::size_t end = std::min(kPoints, first + kPiece);
        LoadedOctree piece;
        appendRun(piece.points, original.points, first, end);
        appendRun(piece.normals, original.normals, first, end);
        appendRun(piece.classes, original.classes, first, end);
        for (int a = 0; a < 3; ++a) piece.cloudMin[a] = original.cloudMin[a];
        bakeCloudChange(piece, change);
        piece.hideFlat = true;
        piece.flatAngle = 25;
        hideHorizontalPoints(piece);
        colourByHeight(piece, table, list->heightStart, list->heightEnd);
        appendRun(serial.points, piece.points, 0, piece.points.size());
        appendRun(serial.normals, piece.normals, 0, piece.normals.size());
        appendRun(serial.savedColours, piece.savedColours, 0, piece.savedColours.size());
        for (HiddenPoint h : piece.flatHidden) {
            h.index += first;
            serial.flatHidden.push_back(h);
        }
        if (piece.boundsMin[0] <= piece.boundsMax[0])
            for (int a = 0; a < 3; ++a) {
                serial.boundsMin[a] = std::min(serial.boundsMin[a], piece.boundsMin[a]);
                serial.boundsMax[a] = std::max(serial.boundsMax[a], piece.boundsMax[a]);
            }
    }

    ASSERT_EQ(landed.points.size(), kPoints);
    EXPECT_EQ(std::memcmp(landed.points.data(), serial.points.data(), kPoints * sizeof(OctPoint)), 0);
    EXPECT_EQ(std::memcmp(landed.normals.data(), serial.normals.data(), kPoints * sizeof(OctNormal)), 0);
    EXPECT_EQ(landed.savedColours, serial.savedColours);
    ASSERT_EQ(landed.flatHidden.size(), serial.flatHidden.size());
    std::size_t differing = 0;
    for (std::size_t k = 0; k < serial.flatHidden.size(); ++k) {
        const HiddenPoint &a = landed.flatHidden[k], &b = serial.flatHidden[k];
        if (a.index != b.index || a.cls != b.cls || std::memcmp(&a.point, &b.point, sizeof(OctPoint)) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "the hidden list keeps the points' order and their values";
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(landed.boundsMin[a], serial.boundsMin[a]) << a;
        EXPECT_EQ(landed.boundsMax[a], serial.boundsMax[a]) << a;
    }

    // Normals turned alone, each in a cloud of one point.
    std::size_t wrongTurns = 0;
    for (std::size_t i = 0; i < kPoints; i += 97) {
        LoadedOctree one;
        one.points = {original.points[i]};
        one.normals = {original.normals[i]};
        bakeCloudChange(one, change);
        if (std::memcmp(&one.normals[0], &landed.normals[i], sizeof(OctNormal)) != 0) ++wrongTurns;
    }
    EXPECT_EQ(wrongTurns, 0u);
}

}  // namespace
}  // namespace zelt
