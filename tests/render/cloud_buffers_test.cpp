/*
 * Drives the uploader frame by frame with small byte, time and vertex caps, then copies the GPU
 * buffers back and compares them with data built on the CPU. Cloud tests pass a cloud and a frame
 * number to uploadCloud, and read progress from the drawable count that findCloudVbo returns.
 * Contour tests put a set into the shared state and call uploadContours, repeatedly when one step
 * cannot hold it. The caps are uploader fields, so they are set before the calls they govern.
 */
#include "cloud/loaded_octree.h"
#include "render/cloud_buffers.h"
#include "scene/vr_shared.h"
#include "render_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zelt::test::VkTestContext;

// The seed shifts x and fills z, so clouds of equal size but different seeds can be told apart
// after a read back. Red runs from 1 to 200, which fits its byte and is never 0, so no point is
// black.
std::shared_ptr<zelt::LoadedOctree> cloudOf(std::size_t n, float seed)
{
    auto c = std::make_shared<zelt::LoadedOctree>();
    c->points.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        c->points[i].x = float(i) + seed;
        c->points[i].y = -float(i);
        c->points[i].z = seed;
        c->points[i].r = std::uint8_t(1 + i % 200);  // a cloud with colours: its GPU copy is its points, byte for byte
    }
    return c;
}

class CloudBuffers : public zelt::test::UploaderTest {
protected:
    void SetUp() override
    {
        UploaderTest::SetUp();
        // A fatal assertion in the base set-up leaves only that function, so without this check
        // the lines below would use a context that may not be ready.
        if (HasFatalFailure()) return;
        errorsBefore = vk.validationErrors();
        uploader.maxSecondsPerFrame = 1e9;  // steps end by bytes alone, however busy the machine is
    }
    void TearDown() override
    {
        UploaderTest::TearDown();
        // Compared after the base tear-down, so validation errors raised while resources are
        // destroyed count as well.
        EXPECT_EQ(vk.validationErrors(), errorsBefore);
    }
    // Copies the first n points into a mapped buffer. The submit waits for the GPU, so the bytes
    // are complete before memcpy reads them. n must be above zero and within what the source
    // buffer holds, as Vulkan allows no empty or overrunning copy.
    std::vector<zelt::OctPoint> readBack(const zelt::CloudVbo& vbo, std::size_t n)
    {
        auto host = vk.createBuffer(n * sizeof(zelt::OctPoint), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        vk.submitAndWait([&](VkCommandBuffer cmd) {
            VkBufferCopy copy{0, 0, n * sizeof(zelt::OctPoint)};
            vkCmdCopyBuffer(cmd, vbo.buffer, host.buffer, 1, &copy);
        });
        std::vector<zelt::OctPoint> out(n);
        std::memcpy(out.data(), host.mapped, n * sizeof(zelt::OctPoint));
        vk.destroyBuffer(host);
        return out;
    }

    int errorsBefore = 0;
};

// Through the staging buffer, and written in place into the cloud's buffer where the CPU reaches it (as on the
// CPU renderer the tests run on): then no staging buffer is held beside it while the upload runs.
TEST_F(CloudBuffers, ALargeCloudArrivesOverSeveralFramesAndOneUploadRunsAtATime)
{
    // At 16 bytes a point this is 1000 points per chunk and 2000 per frame, so the 5000 points
    // stand at 2000, 4000 and 5000 after three frames.
    uploader.maxStagingBytes = 1000 * 16;
    uploader.maxBytesPerFrame = 2000 * 16;
    // Each mask offers the chooser a single memory type, so getting i back means that type serves
    // as device local. One that is also host visible makes writing in place possible.
    const bool reachable = [&] {
        for (std::uint32_t i = 0; i < allocator.memoryProperties().memoryTypeCount; ++i)
            if (zelt::gpu::chooseMemoryType(allocator.memoryProperties(), 1u << i, zelt::gpu::MemoryUse::DeviceLocal) ==
                    int(i) &&
                (allocator.memoryProperties().memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT))
                return true;
        return false;
    }();
    // Runs on across both passes, because a frame number already used would get no further step.
    // The first pass uses 1 to 4 and the second starts at 5.
    std::uint64_t frame = 1;
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "staged");
        uploader.writeInPlace = inPlace;
        auto a = cloudOf(5000, 0.5f);
        auto b = cloudOf(10, 7.0f);
        // Counted before the upload, so the difference below holds only the blocks this upload
        // adds. Without reachable memory the in-place pass also needs staging and still expects 2.
        const std::size_t blocksBefore = allocator.liveBlocks();
        uploader.uploadCloud(a, frame);
        ASSERT_NE(uploader.findCloudVbo(a), nullptr);
        EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 2000u);
        EXPECT_EQ(allocator.liveBlocks() - blocksBefore, inPlace && reachable ? 1u : 2u) << "the buffer, and staging";
        uploader.uploadCloud(a, frame);
        EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 2000u) << "one step per frame";
        uploader.uploadCloud(b, frame);
        EXPECT_EQ(uploader.findCloudVbo(b)->drawable, 0u) << "b waits for a";
        uploader.uploadCloud(a, ++frame);
        EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 4000u);
        uploader.uploadCloud(a, ++frame);
        EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 5000u);
        EXPECT_FALSE(uploader.uploading());
        auto got = readBack(*uploader.findCloudVbo(a), 5000);
        EXPECT_EQ(std::memcmp(got.data(), a->points.data(), 5000 * sizeof(zelt::OctPoint)), 0);
        uploader.uploadCloud(b, ++frame);
        EXPECT_EQ(uploader.findCloudVbo(b)->drawable, 10u);
        ++frame;
    }
}

TEST_F(CloudBuffers, ACloudWithoutColoursIsColouredByHeightOnTheGpuOnly)
{
    uploader.maxStagingBytes = 7 * 16 + 5;  // chunks end inside a point unless rounded to whole points
    // Room for 65536 points, so the 100 points go up in one call, as fifteen chunks of at most 7
    // points.
    uploader.maxBytesPerFrame = 1 << 20;
    auto c = cloudOf(100, 0.0f);
    for (std::size_t i = 0; i < c->points.size(); ++i) {
        // With red cleared every point is black, which is what makes the uploader colour the cloud
        // by height.
        c->points[i].r = 0;
        c->points[i].z = float(i);
        c->points[i].a = std::uint8_t(i);
    }
    // These bounds match the lowest and highest z, and the same 0 and 99 go to colourByHeight for
    // the expected bytes.
    c->boundsMin[2] = 0.0f;
    c->boundsMax[2] = 99.0f;
    uploader.uploadCloud(c, 1);
    ASSERT_EQ(uploader.findCloudVbo(c)->drawable, 100u);
    EXPECT_TRUE(uploader.findCloudVbo(c)->heightColoured);
    auto got = readBack(*uploader.findCloudVbo(c), 100);
    std::vector<zelt::OctPoint> expected = c->points;
    zelt::colourByHeight(expected.data(), expected.size(), 0.0f, 99.0f);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), 100 * sizeof(zelt::OctPoint)), 0);
    // Low points blue, high points red, intensities kept; the cloud's own points stay black.
    EXPECT_GT(got[0].b, 100);
    EXPECT_EQ(got[0].r, 0);
    EXPECT_GT(got[99].r, 100);
    EXPECT_EQ(got[99].b, 0);
    EXPECT_EQ(got[42].a, 42);
    EXPECT_EQ(c->points[50].r | c->points[50].g | c->points[50].b, 0);
}

TEST_F(CloudBuffers, AStepEndsAfterItsTimeWithAtLeastOneChunkSent)
{
    uploader.maxStagingBytes = 100 * 16;
    uploader.maxBytesPerFrame = 1 << 20;
    uploader.maxSecondsPerFrame = 0;  // a device too slow for a second chunk in the frame's time
    auto a = cloudOf(350, 3.0f);
    // The byte cap would let all 350 points through at once, so only the time limit ends a step.
    // Three frames give 100, 200 and 300, and the fourth sends the last 50.
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        uploader.uploadCloud(a, frame);
        EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 100u * frame);
    }
    uploader.uploadCloud(a, 4);
    EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 350u);
    EXPECT_FALSE(uploader.uploading());
    auto got = readBack(*uploader.findCloudVbo(a), 350);
    EXPECT_EQ(std::memcmp(got.data(), a->points.data(), 350 * sizeof(zelt::OctPoint)), 0);
}

TEST_F(CloudBuffers, AnAbortedUploadStartsOverAndANewCloudIsNeverTakenForAnOldOne)
{
    uploader.maxStagingBytes = 100 * 16;
    uploader.maxBytesPerFrame = 100 * 16;
    auto a = cloudOf(1000, 1.0f);
    uploader.uploadCloud(a, 1);
    EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 100u);
    uploader.abortUpload();
    // The entry outlives the abort with nothing drawable. The next upload then reaches 100 and not
    // 200, which shows that no progress was carried over.
    EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 0u);
    EXPECT_FALSE(uploader.uploading());
    uploader.uploadCloud(a, 2);
    EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 100u) << "started over";
    uploader.abortUpload();

    uploader.maxStagingBytes = uploader.maxBytesPerFrame = 1 << 20;
    uploader.uploadCloud(a, 3);
    EXPECT_EQ(uploader.findCloudVbo(a)->drawable, 1000u);
    uploader.releaseCloud(a);
    // Drops the test's own reference, so the allocator may give the next cloud the same address. A
    // lookup by address alone could then return the old entry.
    a.reset();
    auto b = cloudOf(1000, 2.0f);  // may well sit where the old cloud was
    EXPECT_EQ(uploader.findCloudVbo(b), nullptr);
    uploader.uploadCloud(b, 4);
    auto got = readBack(*uploader.findCloudVbo(b), 1000);
    // z holds the seed, so contents left from the first cloud would read 1 here.
    EXPECT_EQ(got[0].z, 2.0f);
}

TEST_F(CloudBuffers, SurfaceBuffersGrowByDoubling)
{
    EXPECT_TRUE(uploader.growSurfaceBuffer(10));
    EXPECT_EQ(uploader.surfaceTriangles.capacity, 65536u);
    const VkBuffer first = uploader.surfaceTriangles.buffer;
    EXPECT_TRUE(uploader.growSurfaceBuffer(65536));
    EXPECT_EQ(uploader.surfaceTriangles.buffer, first);
    // Doubling from 65536 passes 131072, which is still too small, and stops at 262144. The
    // request before it equalled the capacity and so kept the same buffer.
    EXPECT_TRUE(uploader.growSurfaceBuffer(200000));
    EXPECT_EQ(uploader.surfaceTriangles.capacity, 262144u);
    EXPECT_NE(uploader.surfaceTriangles.allocation.mapped, nullptr);
    EXPECT_TRUE(uploader.growSurfaceLineBuffer(1));
}

}  // namespace

namespace {

TEST_F(CloudBuffers, ContoursBecomeMinorThenMajorSegmentsWhenTheirGenerationMoves)
{
    zelt::VrShared vr;
    uploader.uploadContours(vr);
    EXPECT_EQ(uploader.contours.buffer, VK_NULL_HANDLE) << "no contours, no buffer";
    auto set = std::make_shared<zelt::ContourLines>();
    set->origin = {100, 200, 10};
    set->points = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {9, 9}};
    set->lines.push_back({0, 3, 2.0f, 1, 1});   // major, closed: 3 segments
    set->lines.push_back({3, 2, 1.0f, 0, 0});   // minor: 1 segment
    set->lines.push_back({5, 1, 3.0f, 0, 0});   // a single point: nothing
    set->lines.push_back({4, 9, 3.0f, 0, 0});   // runs past the points: skipped
    vr.setContourLines(set);
    uploader.uploadContours(vr);
    ASSERT_NE(uploader.contours.buffer, VK_NULL_HANDLE);
    // Each segment takes two vertices: one minor segment gives 2, three major ones give 6. The
    // minor ones come first in the buffer.
    EXPECT_EQ(uploader.contours.minorVertices, 2u);
    EXPECT_EQ(uploader.contours.majorVertices, 6u);
    EXPECT_EQ(uploader.contours.origin[1], 200);
    // Only carries the handle to readBack, which works because contour vertices share the layout
    // of OctPoint.
    zelt::CloudVbo fake;
    fake.buffer = uploader.contours.buffer;
    auto got = readBack(fake, 8);
    // The minor line starts at point 3, so x is 5 and not 105: vertices stay relative to the
    // origin. Its z comes from the line's third value.
    EXPECT_EQ(got[0].x, 5);
    EXPECT_EQ(got[0].z, 1.0f);
    EXPECT_EQ(got[7].x, 0) << "the closed line's last segment returns to its first point";
    vr.setContourLines(nullptr);
    uploader.uploadContours(vr);
    EXPECT_EQ(uploader.contours.buffer, VK_NULL_HANDLE);
}

// A set of more vertices than a step sends goes up over several calls, the set before it drawn meanwhile, and
// ends as the list sent at once.
TEST_F(CloudBuffers, ALargeContourSetGoesUpOverSeveralStepsAsTheListSentAtOnce)
{
    auto set = std::make_shared<zelt::ContourLines>();
    set->origin = {100, 200, 10};
    for (int i = 0; i < 40; ++i) set->points.push_back({float(i), float(i % 7)});
    set->lines.push_back({0, 10, 2.0f, 1, 1});   // major, closed: 10 segments
    set->lines.push_back({10, 12, 1.0f, 0, 0});  // minor: 11 segments
    set->lines.push_back({22, 18, 3.0f, 1, 0});  // major: 17 segments
    const std::size_t total = 2 * (10 + 11 + 17);
    zelt::VrShared vr;
    uploader.uploadContours(vr);
    uploader.maxContourVerticesPerStep = 1u << 20;
    vr.setContourLines(set);
    uploader.uploadContours(vr);
    ASSERT_FALSE(uploader.contoursPending());
    zelt::CloudVbo atOnce;
    atOnce.buffer = uploader.contours.buffer;
    const std::vector<zelt::OctPoint> expected = readBack(atOnce, total);

    // Keeps just the closed first line, 10 segments or 20 major vertices, so the old set can be
    // told from the new one while steps are pending.
    auto before = std::make_shared<zelt::ContourLines>(*set);
    before->lines.resize(1);
    // Every round first puts the smaller set back in a single call, so each stepped upload starts
    // from the same drawn state.
    for (const std::uint64_t step : {2u, 6u, 7u}) {
        SCOPED_TRACE(step);
        vr.setContourLines(before);
        uploader.maxContourVerticesPerStep = 1u << 20;
        uploader.uploadContours(vr);
        const VkBuffer drawn = uploader.contours.buffer;
        uploader.maxContourVerticesPerStep = step;
        vr.setContourLines(set);
        std::size_t calls = 0;
        do {
            uploader.uploadContours(vr);
            ++calls;
            if (uploader.contoursPending()) {
                EXPECT_EQ(uploader.contours.buffer, drawn) << "the set before it is drawn until it is whole";
                EXPECT_EQ(uploader.contours.majorVertices, 20u);
            }
        } while (uploader.contoursPending() && calls < 100);
        // An odd limit is rounded down to whole segments, so 7 sends 6 vertices. The 76 vertices
        // then take 38 calls at 2, and 13 calls at 6 or 7, rounded up.
        EXPECT_EQ(calls, (total + step / 2 * 2 - 1) / (step / 2 * 2));
        EXPECT_EQ(uploader.contours.minorVertices, 22u);
        EXPECT_EQ(uploader.contours.majorVertices, 54u);
        zelt::CloudVbo stepped;
        stepped.buffer = uploader.contours.buffer;
        const std::vector<zelt::OctPoint> got = readBack(stepped, total);
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), total * sizeof(zelt::OctPoint)), 0);
    }
}

}  // namespace
