/*
 * Checks the data behind the phone's window onto the cloud: a sampled point preview split into
 * chunks, a fixed-size payload that places it for the current camera, and a view offset that
 * follows the viewer's eye. The preview is built first, because the payload carries its id and
 * counts and its rows apply to the chunks' scaled coordinates. Preview and head state persist
 * between calls, so repeated calls are tested too.
 */
#include "links/phone_window_mode.h"

#include "cloud/loaded_octree.h"
#include "links/phone_input.h"
#include "links/phone_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace zelt::links {
namespace {

// The points lie on one line, (f, -f, 2f), and repeat after 1000; f stays below spread, so the
// bounds set by hand contain them.
LoadedOctree cloudOf(std::size_t n, float spread)
{
    LoadedOctree c;
    for (std::size_t i = 0; i < n; ++i) {
        float f = static_cast<float>(i % 1000) / 1000.0f * spread;
        c.points.push_back({f, -f, 2 * f, 10, 20, 30, 255});
    }
    c.boundsMin[0] = 0, c.boundsMin[1] = -spread, c.boundsMin[2] = 0;
    c.boundsMax[0] = spread, c.boundsMax[1] = 0, c.boundsMax[2] = 2 * spread;
    return c;
}

// Each chunk is a 16-bit count followed by 9 bytes a point, so a full chunk of 150 takes 2 + 9 *
// 150 = 1352 bytes.
std::size_t pointsIn(const std::vector<std::string>& chunks)
{
    std::size_t n = 0;
    for (const std::string& c : chunks) {
        std::size_t count = readU16(reinterpret_cast<const std::uint8_t*>(c.data()));
        EXPECT_GE(count, 1u);
        EXPECT_LE(count, kPreviewChunkPoints);
        EXPECT_EQ(c.size(), 2 + 9 * count);
        n += count;
    }
    return n;
}

TEST(PhonePreview, SizesOfTheSampledChunks)
{
    struct Case {
        std::size_t points;
        std::size_t chunks;
        std::size_t written;
    } cases[] = {{100, 1, 100}, {150, 1, 150}, {151, 2, 151}, {300000, 800, 120000}};
    // 300000 points are thinned to 120000, and 120000 / 150 gives 800 chunks.
    for (const Case& c : cases) {
        LoadedOctree cloud = cloudOf(c.points, 4);
        PhonePreview p;
        std::vector<std::string> chunks;
        ASSERT_TRUE(buildPhonePreview(p, cloud, 1234, chunks));
        EXPECT_EQ(chunks.size(), c.chunks) << c.points;
        EXPECT_EQ(pointsIn(chunks), c.written) << c.points;
        EXPECT_EQ(p.pointCount, c.written);
        EXPECT_EQ(p.listId & 1u, 1u);
        EXPECT_FALSE(buildPhonePreview(p, cloud, 5678, chunks)) << "unchanged cloud: no rebuild";
    }
}

TEST(PhonePreview, DeletedPointsAreSkippedAndASinglePointSitsAtTheCentre)
{
    LoadedOctree cloud = cloudOf(10, 1);
    // A NaN in x alone marks a point as deleted, so 10 - 2 = 8 remain.
    cloud.points[3].x = std::nanf("");
    cloud.points[7].x = std::nanf("");
    PhonePreview p;
    std::vector<std::string> chunks;
    buildPhonePreview(p, cloud, 1, chunks);
    EXPECT_EQ(pointsIn(chunks), 8u);

    LoadedOctree one;
    one.points.push_back({5, 6, 7, 1, 2, 3, 255});
    // Equal bounds have no extent to scale by, so an edge of 0.001 is used instead and the half
    // extent becomes 0.00050005.
    for (int i = 0; i < 3; ++i) one.boundsMin[i] = one.boundsMax[i] = 5.0f + static_cast<float>(i);
    PhonePreview q;
    buildPhonePreview(q, one, 1, chunks);
    EXPECT_FLOAT_EQ(q.halfExtent, 0.001f * 0.5f * 1.0001f);
    ASSERT_EQ(chunks.size(), 1u);
    // The length 11 is needed because the string constructor would otherwise stop at the first
    // zero byte.
    EXPECT_EQ(chunks[0], std::string("\x01\0\0\0\0\0\0\0\x01\x02\x03", 11));
}

TEST(PhoneWindowPayload, APreviewPointLandsWhereTheCameraSeesIt)
{
    LoadedOctree cloud = cloudOf(1000, 4);
    PhonePreview p;
    std::vector<std::string> chunks;
    buildPhonePreview(p, cloud, 1, chunks);
    CameraSettings cam;
    cam.yaw = 0.4f, cam.pitch = 0.3f, cam.orbitDistance = 7, cam.orbitCentre = {1, 2, 3};
    const glm::mat4 transform = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(0.5f, -1, 2)), 0.7f, glm::vec3(0, 1, 0));
    const std::string g = phoneWindowPayload(p, transform, cam, 800, 900, 500, {10, 20, 6});
    ASSERT_EQ(g.size(), 86u);
    const auto* b = reinterpret_cast<const std::uint8_t*>(g.data());
    EXPECT_EQ(readU32(b), p.listId);
    EXPECT_EQ(readU32(b + 4), p.chunkCount);
    EXPECT_EQ(readU32(b + 8), p.pointCount);
    EXPECT_EQ(b[72], 1);
    EXPECT_EQ(b[73], 0);
    EXPECT_FLOAT_EQ(readF32(b + 82), 6.0f);
    // The first stored point, placed by the rows, equals its render position in camera axes.
    const auto* q = reinterpret_cast<const std::uint8_t*>(chunks[500 / kPreviewChunkPoints].data()) + 2 + 9 * (500 % kPreviewChunkPoints);
    // The value is read unsigned and must pass through int16_t first, or -1 would arrive as 65535.
    const float stored[3] = {float(std::int16_t(readU16(q))), float(std::int16_t(readU16(q + 2))), float(std::int16_t(readU16(q + 4)))};
    glm::vec3 camAxes(0.0f);
    // Each row is four floats, three factors and then an offset: row 1 starts at byte 28 and its
    // offset is at byte 40.
    for (int row = 0; row < 3; ++row) {
        float v = readF32(b + 12 + 16 * row + 12);
        for (int i = 0; i < 3; ++i) v += stored[i] / 32767.0f * readF32(b + 12 + 16 * row + 4 * i);
        camAxes[row] = v;
    }
    const OctPoint& pt = cloud.points[500];
    const glm::vec3 render = glm::vec3(transform * glm::vec4(pt.x, pt.y, pt.z, 1));
    glm::vec3 right, up, back;
    phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
    // The rows work in units of the orbit distance, so the expected position is divided by it too.
    const glm::vec3 rel = (render - cam.orbitCentre) / cam.orbitDistance;
    EXPECT_NEAR(camAxes.x, glm::dot(rel, right), 1e-3f);
    EXPECT_NEAR(camAxes.y, glm::dot(rel, up), 1e-3f);
    EXPECT_NEAR(camAxes.z, glm::dot(rel, back), 1e-3f);
}

TEST(PhoneHead, TheOffsetFollowsTheSmoothedEyeFromItsFirstPosition)
{
    PhoneHeadState head;
    // The first eye position becomes the reference, and the calls below build on this state in
    // order.
    EXPECT_EQ(phoneHeadOffset(head, {10, 20, 500}, 0.0, 10, 600, 1), glm::vec3(0.0f));
    glm::vec3 far = phoneHeadOffset(head, {30, 20, 500}, 10.0, 10, 600, 1);  // long enough to settle
    // 20 mm at 0.25 mm a pixel over a half height of 300 pixels is 20 / 75 of tan(25 degrees) x distance.
    EXPECT_NEAR(far.x, 20.0f / 75.0f * kTanHalfFov * 10, 1e-3f);
    glm::vec3 doubled = phoneHeadOffset(head, {30, 20, 500}, 10.0, 10, 600, 2);
    EXPECT_NEAR(doubled.x, 2 * far.x, 1e-3f);
    // The eye is now 40 mm from its first position, but 0.04 s is too short for the smoothing to
    // get there, so the offset lies between the two settled values.
    glm::vec3 partway = phoneHeadOffset(head, {50, 20, 500}, 0.04, 10, 600, 1);
    EXPECT_GT(partway.x, far.x);
    EXPECT_LT(partway.x, 40.0f / 75.0f * kTanHalfFov * 10);
}

}  // namespace
}  // namespace zelt::links
