// The session's copy of the cloud on its own device: the first upload in 16 MiB chunks, the re-upload plans of
// a desktop change (ranges, NaN fill then ranges, whole buffer) each read back equal to the CPU array, and the
// selection overlay rebuilt in slices of 400,000 points.
#include "cloud/loaded_octree.h"
#include "render/vr_point_dirty.h"
#include "scene/vr_shared.h"
#include "vr/cloud_sync.h"
#include "vr/gpu_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// A lavapipe device of the test's own, standing in for the one the runtime makes.
struct Device : ::testing::Test {
    VkInstance instance = VK_NULL_HANDLE;
    VrShared shared;
    VrSession s;
    // Builds the Vulkan objects in the order they depend on each other: instance, physical device,
    // device with one queue, allocator, command pool. A failed ASSERT leaves this function at
    // once. GoogleTest then skips the test body but still calls TearDown, which is why TearDown
    // has to cope with handles that are still null.
    void SetUp() override
    {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &app;
        ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
        // With room for one entry the call hands back the first device. It reports an incomplete
        // list when there are more, which is no failure here, so only the null check below
        // decides.
        std::uint32_t count = 1;
        VkPhysicalDevice physical = VK_NULL_HANDLE;
        vkEnumeratePhysicalDevices(instance, &count, &physical);
        ASSERT_NE(physical, VK_NULL_HANDLE);
        const float priority = 1;
        // The family index stays 0 from the zero initialisation. The queue fetched below and the
        // command pool use family 0 too, and they must agree, because a command buffer may only go
        // to a queue of its pool's family.
        VkDeviceQueueCreateInfo queue{};
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        VkDeviceCreateInfo device{};
        device.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        device.queueCreateInfoCount = 1;
        device.pQueueCreateInfos = &queue;
        ASSERT_EQ(vkCreateDevice(physical, &device, nullptr, &s.vkDevice), VK_SUCCESS);
        vkGetDeviceQueue(s.vkDevice, 0, 0, &s.vkQueue);
        std::string error;
        ASSERT_TRUE(s.vmaAllocator.init(instance, physical, s.vkDevice, error));
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        ASSERT_EQ(vkCreateCommandPool(s.vkDevice, &pool, nullptr, &s.commandPool), VK_SUCCESS);
        s.shared = &shared;
    }
    void TearDown() override
    {
        // The buffers go first because they live in the allocator's memory. Only then can the
        // block count show a leak, and the allocator has to be shut down while the device it
        // allocates from still exists.
        destroySessionBuffers(s);
        if (s.commandPool) vkDestroyCommandPool(s.vkDevice, s.commandPool, nullptr);
        EXPECT_EQ(s.vmaAllocator.liveBlocks(), 0u);
        s.vmaAllocator.shutdown();
        if (s.vkDevice) vkDestroyDevice(s.vkDevice, nullptr);
        if (instance) vkDestroyInstance(instance, nullptr);
    }
    // Copies the session's cloud buffer into a temporary buffer the CPU can read and returns it as
    // points. The tests compare this with the CPU array, so they check what is really on the
    // device.
    std::vector<OctPoint> readBack()
    {
        std::vector<OctPoint> out(s.cloudPointCount);
        // Vulkan does not allow a buffer of size 0, so an empty cloud returns before one is
        // created.
        if (out.empty()) return out;
        auto info = gpu::vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        // One point takes 16 bytes: three floats of 4 bytes and four colour bytes. 200,000 points
        // make 3,200,000 bytes.
        info.size = out.size() * 16;
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        VkBuffer buffer = VK_NULL_HANDLE;
        gpu::Allocation memory;
        std::string error;
        EXPECT_TRUE(s.vmaAllocator.createBuffer(info, gpu::MemoryUse::HostRead, buffer, memory, error));
        // The lambda refers to locals, and the memory is read right after the call, so this relies
        // on the copy having finished when runOneShot returns.
        runOneShot(s, [&](VkCommandBuffer cmd) {
            const VkBufferCopy all{0, 0, info.size};
            vkCmdCopyBuffer(cmd, s.cloudBuffer.buffer, buffer, 1, &all);
        });
        // Makes the device's writes visible to the CPU on memory that is not host coherent. It has
        // to come after the copy and before the memcpy.
        s.vmaAllocator.invalidate(memory);
        std::memcpy(out.data(), memory.mapped, std::size_t(info.size));
        // Freed here by hand, otherwise the live block count in TearDown would not reach 0.
        s.vmaAllocator.destroyBuffer(buffer, memory);
        return out;
    }
    // Compares the size first so that memcmp stays within both arrays. Comparing bytes also lets
    // two NaNs with the same bits count as equal, which a float comparison would not.
    static bool sameBytes(const std::vector<OctPoint>& a, const std::vector<OctPoint>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 16) == 0;
    }
};

// Makes points that can be told apart by index, so a chunk copied to the wrong place shows. Point
// 300 gets x 300, y 300 % 97 = 9 and a first colour byte of 300 - 256 = 44. x stays exact because
// the counts used here are far below 2^24.
std::shared_ptr<LoadedOctree> cloudOf(std::size_t n)
{
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        cloud->points[i] = OctPoint{float(i), float(i % 97), 1.5f, std::uint8_t(i), 2, 3, 255};
    return cloud;
}

TEST_F(Device, TheFirstUploadGoesInSixteenMebibyteChunksAndAnEmptyCloudGetsSixteenBytes)
{
    // 16 MiB hold 16,777,216 / 16 = 1,048,576 points, so one more point forces a second chunk with
    // a single point in it.
    auto cloud = cloudOf(1048577);
    std::string error;
    ASSERT_TRUE(createSessionBuffers(s, *cloud, error)) << error;
    EXPECT_EQ(s.cloudPointCount, 1048577u);
    EXPECT_TRUE(sameBytes(readBack(), cloud->points)) << "two chunks, the second of 16 bytes";
    EXPECT_EQ(s.selectionOverlayBuffer.capacity, 1048577u);
    // The same session gets a second set of buffers next, so the first set is released here.
    // TearDown releases the second.
    destroySessionBuffers(s);

    LoadedOctree empty;
    ASSERT_TRUE(createSessionBuffers(s, empty, error)) << error;
    EXPECT_EQ(s.cloudPointCount, 0u);
    // The allocation may be rounded up, so the check is for at least 16 bytes and not for exactly
    // 16.
    EXPECT_EQ(s.cloudBuffer.allocation.size >= 16, true);
    EXPECT_EQ(s.selectionOverlayBuffer.buffer, VkBuffer(VK_NULL_HANDLE)) << "no overlay for an empty cloud";
}

TEST_F(Device, EveryReUploadPlanReadsBackEqualToTheCpuArray)
{
    const std::size_t n = 200000;
    auto cloud = cloudOf(n);
    std::string error;
    ASSERT_TRUE(createSessionBuffers(s, *cloud, error)) << error;
    // The session keeps a plain pointer, so the shared pointer in this test must outlive each sync
    // below.
    s.cloud = cloud.get();
    const float nan = std::nanf("");
    // An edit changes the CPU array and reports what it touched, either as indices in the list or
    // through the flag for the whole cloud. The cases run in order on the same cloud, so each one
    // starts from what the one before left.
    struct Case {
        const char* name;
        std::function<void(std::vector<OctPoint>&, std::vector<std::uint32_t>&, bool&)> edit;
        VrUploadPlan plan;
    } cases[] = {
        {"a few deletions",
         [&](std::vector<OctPoint>& p, std::vector<std::uint32_t>& dirty, bool&) {
             // A NaN in x marks a point as deleted. By the gap rule tested further down, these
             // indices form two runs: 10 to 200 and 5000 to 5100.
             for (std::uint32_t i : {10u, 200u, 5000u, 5100u}) p[i].x = nan, dirty.push_back(i);
         },
         VrUploadPlan::Ranges},
        {"whole, 80 % valid",
         [&](std::vector<OctPoint>& p, std::vector<std::uint32_t>&, bool& all) {
             // Deletes the first 40,000 of 200,000 points. The four deleted in the case before lie
             // among them, so exactly 160,000 stay valid, which is 80 %.
             for (std::size_t i = 0; i < n / 5; ++i) p[i].x = nan;
             all = true;
         },
         VrUploadPlan::ClearThenRanges},
        {"whole, 90 % valid",
         [&](std::vector<OctPoint>& p, std::vector<std::uint32_t>&, bool& all) {
             // Writes x for every point, because points 20,000 to 39,999 are still deleted from
             // the case before. Now 20,000 are deleted and 180,000 valid, which is 90 %.
             for (std::size_t i = 0; i < n; ++i) p[i].x = i < n / 10 ? nan : float(i);
             all = true;
         },
         VrUploadPlan::WholeBuffer},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> dirty;
        bool all = false;
        c.edit(cloud->points, dirty, all);
        // The array has to be edited before it is marked: the sync that follows takes the marks
        // and uploads from the array as it is then.
        markPointsDirty(shared, n, dirty, all);
        syncCloudPoints(s);
        EXPECT_EQ(s.lastUploadPlan, int(c.plan)) << c.name;
        const std::vector<OctPoint> gpu = readBack();
        ASSERT_EQ(gpu.size(), n);
        // Differences are counted and checked once, so a bad upload gives one failure and not up
        // to 200,000.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // A deleted point counts as equal when x is NaN on both sides. After a NaN fill its
            // other bytes on the device need not match the CPU array, so only valid points are
            // compared in full.
            const bool bothNan = std::isnan(gpu[i].x) && std::isnan(cloud->points[i].x);
            if (!bothNan && std::memcmp(&gpu[i], &cloud->points[i], 16) != 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << c.name;
    }
}

TEST(VrRangeList, GapsOfUpTo256AreSwallowed)
{
    VrRangeList list;
    // 262 is 256 past 6 and still joins the first run, while 600 is 338 past 262 and starts a new
    // one. A range holds its first index and its length, so 5 to 262 is stored as {5, 258}.
    for (std::uint32_t i : {5u, 6u, 262u, 600u}) ASSERT_TRUE(list.add(i));
    ASSERT_EQ(list.ranges().size(), 2u);
    EXPECT_EQ(list.ranges()[0], (std::pair<std::uint32_t, std::uint32_t>{5, 258}));
    EXPECT_EQ(list.ranges()[1], (std::pair<std::uint32_t, std::uint32_t>{600, 1}));
    VrRangeList separate;  // more runs than a list holds: the plan falls back to the whole buffer
    // Steps of 300 are wider than the gap that is swallowed, so each index takes a range of its
    // own until the list is full. The next add returns false.
    for (std::uint32_t k = 0; k < VrRangeList::kMaxRanges; ++k) ASSERT_TRUE(separate.add(k * 300));
    EXPECT_FALSE(separate.add(VrRangeList::kMaxRanges * 300));
    std::vector<OctPoint> points(10);
    VrRangeList ranges;
    EXPECT_EQ(planCloudUpload(points, 10, {}, false, ranges), VrUploadPlan::Nothing);
    EXPECT_EQ(planCloudUpload(points, 10, {20, 30}, false, ranges), VrUploadPlan::Nothing) << "beyond the buffer";
}

TEST_F(Device, ADesktopSelectionRebuildsTheOverlayInSlicesAndANewOneRestartsIt)
{
    const std::size_t n = 1000000;
    auto cloud = cloudOf(n);
    std::string error;
    ASSERT_TRUE(createSessionBuffers(s, *cloud, error)) << error;
    s.cloud = cloud.get();
    // The mask and its generation change under one lock, so a reader holding the lock cannot pair
    // a new mask with the old number. The assign clears the previous selection before every n-th
    // point is set.
    auto select = [&](std::size_t every) {
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(n, 0);
        for (std::size_t i = 0; i < n; i += every) shared.pointSelectionMask[i] = 1;
        ++shared.selectionGeneration;
    };
    select(2);
    // The first slice covers points 0 to 399,999, of which every second one is selected: 200,000
    // vertices, with 600,000 points still to go.
    syncSelectionOverlay(s);
    EXPECT_TRUE(s.overlayBuilding);
    EXPECT_EQ(s.selectionOverlayBuffer.count, 200000u);
    // Changes the selection halfway through a build. Carrying on would give 200,000 + 100,000
    // vertices, while a restart gives only the 100,000 of the first slice.
    select(4);
    syncSelectionOverlay(s);
    EXPECT_EQ(s.selectionOverlayBuffer.count, 100000u) << "a new selection restarts from the first point";
    // Starts at 1 because the sync above already did the first slice. The other two add 100,000
    // and 50,000 vertices, 250,000 in all.
    int frames = 1;
    while (s.overlayBuilding) syncSelectionOverlay(s), ++frames;
    EXPECT_EQ(frames, 3) << "ceil(1,000,000 / 400,000) frames";
    EXPECT_EQ(s.selectionOverlayBuffer.count, 250000u);
    // Read straight through the mapped pointer, without a copy back. Entry 1 is the second
    // selected point, cloud index 4, whose x is 4.
    const auto* overlay = static_cast<const VrVertex*>(s.selectionOverlayBuffer.mapped());
    EXPECT_FLOAT_EQ(overlay[1].x, 4.0f);
    EXPECT_EQ(overlay[1].g, 230);
}

}  // namespace
}  // namespace zelt
