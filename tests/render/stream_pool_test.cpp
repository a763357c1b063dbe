// The detail-streaming pool on a generated cloud far larger than its load: slots and eviction, node selection
// where the camera looks, stale work after a look change, oversized nodes, region changes and the look itself.
#include "render/stream_pool.h"
#include "cloud/loaded_octree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "cloud/octree/octree_load.h"
#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "cloud/load_reuse.h"
#include "render/class_colour_blend.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

constexpr std::uint64_t kCubePoints = 300000;
constexpr std::uint64_t kOverview = 20000;

class StreamPoolCloud : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir();
        std::string error;
        cloud_ = test::loadCubeOverview(dir_->path(), kCubePoints, kOverview, &error);
        ASSERT_TRUE(cloud_) << error;
    }
    static void TearDownTestSuite()
    {
        cloud_.reset();
        delete dir_;
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline std::shared_ptr<LoadedOctree> cloud_;

    // A perspective camera at `eye` (cloud frame) looking at `target`.
    static StreamSelectInput camera(glm::vec3 eye, glm::vec3 target, float minSize = 0.5f)
    {
        StreamSelectInput in;
        const glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f);
        in.clip = proj * glm::lookAtRH(eye, target, glm::vec3(0, 0, 1));
        in.eye = eye;
        in.minSize = minSize;
        in.focalPixels = 800;
        in.pixelFloor = 0;
        return in;
    }

    // Frames until nothing more arrives; checks the fixed size after every frame.
    static void runFrames(StreamPool& pool, const LoadedOctree& cloud, const StreamLook& look,
                          const StreamSelectInput& in, int frames, std::uint64_t budget = 64ull << 20)
    {
        for (int f = 0; f < frames; ++f) {
            pool.update(cloud, look);
            std::vector<StreamDrawItem> draw;
            pool.selectNodes(cloud, in, draw);
            pool.uploadArrivals(budget);
            pool.frameEnd();
            ASSERT_LE(pool.residentPoints(), pool.capacity()) << "frame " << f;
            // Give the I/O threads the time to take this frame's requests, however busy the machine is.
            for (int w = 0; w < 100 && pool.stats().queued > 0; ++w)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Resident nodes per level whose cube lies in the corner box [lo, lo + 25 m) on every axis.
    static std::map<int, int> residentPerLevel(const StreamPool& pool, const LoadedOctree& cloud, glm::vec3 lo)
    {
        std::map<int, int> out;
        const StreamCloud* c = pool.findCloud(cloud.serial.value());
        if (!c) return out;
        for (std::size_t i = 0; i < c->slots.size(); ++i) {
            if (c->slots[i].state != NodeState::Resident) continue;
            const OctNode& n = (*c->nodes)[i];
            bool inside = true;
            for (int a = 0; a < 3; ++a) inside &= n.min[a] >= lo[a] - 0.01f && n.min[a] + n.size <= lo[a] + 25.01f;
            if (inside) ++out[n.level];
        }
        return out;
    }
};

TEST(StreamPoolSlots, FirstFitSlotsOf64PointsMergeWhenFreed)
{
    StreamPool pool;
    pool.setCapacity(1000);  // rounded down to 960
    EXPECT_EQ(pool.capacity(), 960u);
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(pool.allocate(1, a));
    ASSERT_TRUE(pool.allocate(100, b));
    ASSERT_TRUE(pool.allocate(64, c));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 64u);
    EXPECT_EQ(c, 192u);
    EXPECT_FALSE(pool.allocate(960, d));
    pool.freeRange(a, 1);
    pool.freeRange(b, 100);  // touches the range before it: one range 0..192
    ASSERT_EQ(pool.freeRanges().size(), 2u);
    EXPECT_EQ(pool.freeRanges().begin()->second, 192u);
    pool.freeRange(c, 64);  // and now everything is one range again
    ASSERT_EQ(pool.freeRanges().size(), 1u);
    EXPECT_EQ(pool.freeRanges().begin()->second, 960u);
    ASSERT_TRUE(pool.allocate(0, d));
    EXPECT_EQ(pool.freeRanges().begin()->second, 960u) << "no points take no slot";
    pool.stopThreads();
    EXPECT_TRUE(pool.stopped());
    pool.stopThreads();  // twice is harmless (shutdown, then the destructor)
}

TEST_F(StreamPoolCloud, TheCornerTheCameraIsCloseToStreamsFinerNodesWithinTheFixedPool)
{
    const LoadedOctree& cloud = *cloud_;
    ASSERT_LT(cloud.points.size(), cloud.filePoints);
    StreamPool pool;
    pool.setCapacity(64 * 1200);  // 76,800 points: a quarter of the cloud
    StreamLook look;
    const glm::vec3 near(1, 1, 1);
    runFrames(pool, cloud, look, camera(near, glm::vec3(50, 50, 50)), 120);
    const auto nearLevels = residentPerLevel(pool, cloud, glm::vec3(0, 0, 0));
    const auto farLevels = residentPerLevel(pool, cloud, glm::vec3(75, 75, 75));
    ASSERT_FALSE(nearLevels.empty());
    const int deepestNear = nearLevels.rbegin()->first;
    const int deepestFar = farLevels.empty() ? 0 : farLevels.rbegin()->first;
    EXPECT_GT(deepestNear, deepestFar) << "finer nodes stream where the camera is close";
    EXPECT_GT(deepestNear, cloud.maxLoadedLevel);
    EXPECT_GT(pool.residentPoints(), 0u);

    // Moving to the opposite corner streams that corner; the pool stays within its size by evicting.
    const glm::vec3 far(99, 99, 99);
    runFrames(pool, cloud, look, camera(far, glm::vec3(50, 50, 50)), 160);
    const auto farAfter = residentPerLevel(pool, cloud, glm::vec3(75, 75, 75));
    ASSERT_FALSE(farAfter.empty());
    EXPECT_GE(farAfter.rbegin()->first, deepestNear - 1);

    // Hiding the cloud (it no longer streams) drops all of its nodes.
    pool.dropMissingClouds({});
    EXPECT_EQ(pool.residentPoints(), 0u);
    EXPECT_EQ(pool.findCloud(cloud.serial.value()), nullptr);
    ASSERT_EQ(pool.freeRanges().size(), 1u);
    EXPECT_EQ(pool.freeRanges().begin()->second, pool.capacity());
}

TEST_F(StreamPoolCloud, ALookChangeRestreamsAndNoStaleNodeIsKept)
{
    const LoadedOctree& cloud = *cloud_;
    StreamPool pool;
    pool.setCapacity(64 * 4000);
    StreamLook look;
    const auto in = camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50));
    runFrames(pool, cloud, look, in, 40);
    ASSERT_GT(pool.residentPoints(), 0u);
    // Unchanged inputs keep every node.
    const std::uint64_t before = pool.residentPoints();
    pool.update(cloud, look);
    EXPECT_EQ(pool.residentPoints(), before);

    // A moved cloud: every streamed node is read again with the new transform; nothing of the old look stays.
    StreamLook moved = look;
    moved.transform[12] = 500.0;
    const auto movedIn = camera(glm::vec3(501, 1, 1), glm::vec3(550, 50, 50));
    pool.update(cloud, moved);
    EXPECT_EQ(pool.residentPoints(), 0u);
    runFrames(pool, cloud, moved, movedIn, 40);
    ASSERT_GT(pool.residentPoints(), 0u);
    std::size_t nodes = 0;
    pool.forEachStreamedNode(cloud, [&](const OctNode& node, const std::vector<OctPoint>& points) {
        ++nodes;
        ASSERT_EQ(points.size(), node.count);
        for (const OctPoint& p : points) {
            if (std::isnan(p.x)) continue;
            ASSERT_GE(p.x, 500.0f + node.min[0] - 0.01f);
            ASSERT_LE(p.x, 500.0f + node.min[0] + node.size + 0.01f);
        }
    });
    EXPECT_GT(nodes, 0u);
    std::array<double, 16> t{};
    ASSERT_TRUE(pool.lookTransform(cloud, t));
    EXPECT_EQ(t[12], 500.0);
}

TEST_F(StreamPoolCloud, NodesLargerThanAFramesBudgetStillStreamOneAFrame)
{
    const LoadedOctree& cloud = *cloud_;
    StreamPool pool;
    pool.setCapacity(64 * 2000);
    // A budget smaller than any node: before the mend such nodes stayed requested for ever.
    runFrames(pool, cloud, StreamLook{}, camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50)), 60, 16 * 100);
    const StreamCloud* c = pool.findCloud(cloud.serial.value());
    ASSERT_NE(c, nullptr);
    int resident = 0;
    for (const NodeSlot& s : c->slots) resident += s.state == NodeState::Resident;
    EXPECT_GT(resident, 3);
    EXPECT_LE(resident, 60) << "at most one oversized node a frame";
}

TEST_F(StreamPoolCloud, AFullPoolOfNodesInUseTakesNothingUntilTheyAgeOut)
{
    const LoadedOctree& cloud = *cloud_;
    StreamPool pool;
    pool.setCapacity(64 * 40);  // room for one node or two
    const auto in = camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50));
    runFrames(pool, cloud, StreamLook{}, in, 30);
    EXPECT_LE(pool.residentPoints(), pool.capacity());
    EXPECT_GT(pool.residentPoints(), 0u);
    // Another camera wants other nodes; the resident ones age out and their room is reused.
    const StreamCloud* c = pool.findCloud(cloud.serial.value());
    std::vector<std::uint32_t> first;
    for (std::uint32_t i = 0; i < c->slots.size(); ++i)
        if (c->slots[i].state == NodeState::Resident) first.push_back(i);
    runFrames(pool, cloud, StreamLook{}, camera(glm::vec3(99, 99, 99), glm::vec3(50, 50, 50)), 30);
    bool changed = false;
    for (std::uint32_t i : first) changed |= c->slots[i].state != NodeState::Resident;
    EXPECT_TRUE(changed) << "nodes not drawn for two frames are evicted for new ones";
    EXPECT_LE(pool.residentPoints(), pool.capacity());
}

TEST_F(StreamPoolCloud, ACloudAtAReusedAddressInheritsNothing)
{
    StreamPool pool;
    pool.setCapacity(64 * 4000);
    std::optional<LoadedOctree> slot;
    slot.emplace(*cloud_);
    const LoadedOctree* address = &*slot;
    runFrames(pool, *slot, StreamLook{}, camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50)), 20);
    ASSERT_NE(pool.findCloud(slot->serial.value()), nullptr);
    const std::uint64_t oldSerial = slot->serial.value();
    slot.reset();
    slot.emplace(*cloud_);
    ASSERT_EQ(&*slot, address);
    EXPECT_NE(slot->serial.value(), oldSerial);
    EXPECT_EQ(pool.findCloud(slot->serial.value()), nullptr) << "the new cloud starts with nothing streamed";
    std::vector<StreamDrawItem> draw;
    pool.selectNodes(*slot, camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50)), draw);
    EXPECT_TRUE(draw.empty());
}

TEST_F(StreamPoolCloud, ARegionReloadOfTheSameOctreeKeepsTheNodesOutsideTheRegion)
{
    StreamPool pool;
    pool.setCapacity(64 * 6000);
    const auto in = camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50));
    runFrames(pool, *cloud_, StreamLook{}, in, 60);
    ASSERT_GT(pool.residentPoints(), 0u);

    // The same octree reloaded with a full-detail region round the corner the camera looks at.
    auto reloaded = std::make_shared<LoadedOctree>();
    LoadReuse reuse = reuseForReload(*cloud_);
    LoadRegion region;
    region.active = true;
    for (int a = 0; a < 3; ++a) {
        region.min[a] = 0;
        region.max[a] = 12;
    }
    std::string error;
    ASSERT_TRUE(loadOctree(cloud_->source, 20, kOverview * 3, reloaded.get(), &error, {}, &region, &reuse)) << error;
    ASSERT_EQ(reloaded->nodes, cloud_->nodes);
    const std::uint64_t before = pool.residentPoints();
    ASSERT_TRUE(pool.resetForRegion(cloud_.get(), reloaded.get()));
    EXPECT_EQ(pool.findCloud(cloud_->serial.value()), nullptr);
    const StreamCloud* c = pool.findCloud(reloaded->serial.value());
    ASSERT_NE(c, nullptr);
    int kept = 0;
    for (std::size_t i = 0; i < c->slots.size(); ++i) {
        if (c->inCloud[i]) {
            EXPECT_NE(c->slots[i].state, NodeState::Resident) << "node " << i;
        }
        kept += c->slots[i].state == NodeState::Resident;
    }
    EXPECT_LT(pool.residentPoints(), before) << "the region's nodes left the pool";
    EXPECT_GT(kept, 0) << "the rest stayed";

    // A cloud with another node list cannot take the state over.
    auto rebuilt = std::make_shared<LoadedOctree>();
    ASSERT_TRUE(loadOctree(cloud_->source, 20, kOverview, rebuilt.get(), &error, {}, nullptr, nullptr)) << error;
    EXPECT_FALSE(pool.resetForRegion(reloaded.get(), rebuilt.get()));

    // A move in place that brings no resident node into the region changes nothing.
    const std::uint32_t epoch = c->epoch;
    pool.keepForRegionMove(*reloaded);
    EXPECT_EQ(c->epoch, epoch);
}

TEST(StreamLook, CropsClassesAndHeightColoursAsTheStreamingThreadsApplyThem)
{
    // A crop that hides what lies outside its outline: points behind its viewpoint are hidden too.
    StreamLook look;
    StreamCrop crop;
    crop.clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // w = 1 everywhere
    crop.viewWidth = crop.viewHeight = 100;
    crop.hideInside = 0;
    crop.outline = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    ASSERT_TRUE(makeStreamCrop(crop));
    StreamCrop degenerate = crop;
    degenerate.outline.resize(2);
    EXPECT_FALSE(makeStreamCrop(degenerate));
    look.crops.push_back(crop);
    OctPoint pts[2] = {{0.0f, 0.0f, 0, 10, 20, 30, 5}, {0.9f, 0.9f, 0, 10, 20, 30, 5}};
    applyStreamLook(look, 0, pts, nullptr, 2);
    EXPECT_FALSE(std::isnan(pts[0].x)) << "inside the outline";
    EXPECT_TRUE(std::isnan(pts[1].x)) << "outside it";
    StreamLook behind = look;
    behind.crops[0].clip[15] = -1;  // w < 0: behind the viewpoint
    OctPoint back{0.0f, 0.0f, 0, 1, 1, 1, 1};
    applyStreamLook(behind, 0, &back, nullptr, 1);
    EXPECT_TRUE(std::isnan(back.x));

    // Class colours blend exactly as the loaded points do; hidden classes hide.
    StreamLook classes;
    classes.classColours = true;
    classes.blend = 0.3f;
    classes.classColourTable[2 * 3] = 250;
    classes.hiddenClasses[7] = 1;
    OctPoint c[2] = {{0, 0, 0, 17, 0, 0, 9}, {0, 0, 0, 17, 0, 0, 9}};
    std::uint8_t cls[2] = {2, 7};
    applyStreamLook(classes, 0, c, cls, 2);
    EXPECT_EQ(c[0].r, blendClassChannel(17, 250, classBlendWeight(0.3f)));
    EXPECT_EQ(c[0].a, 9);
    EXPECT_TRUE(std::isnan(c[1].x));
    EXPECT_EQ(blendClassChannel(17, 250, 65536), 250);
    EXPECT_EQ(blendClassChannel(17, 250, 0), 17);

    // Height colours with a zero scale take the ramp's first colour.
    StreamLook height;
    height.heightColours = true;
    height.heightRamp[0] = 77;
    height.heightRamp[255 * 3] = 99;
    OctPoint h{0, 0, 50, 1, 1, 1, 1};
    applyStreamLook(height, 0, &h, nullptr, 1);
    EXPECT_EQ(h.r, 77);
    height.heightScale = 10.0;
    h = {0, 0, 50, 1, 1, 1, 1};
    applyStreamLook(height, 0, &h, nullptr, 1);
    EXPECT_EQ(h.r, 99) << "clamped to the ramp's end";

    // Every input moves the signature; equal inputs keep it.
    EXPECT_EQ(lookSignature(classes), lookSignature(StreamLook(classes)));
    StreamLook other = classes;
    other.blend = 0.31f;
    EXPECT_NE(lookSignature(other), lookSignature(classes));
    other = classes;
    other.hiddenClasses[8] = 1;
    EXPECT_NE(lookSignature(other), lookSignature(classes));
    EXPECT_NE(lookSignature(look), lookSignature(StreamLook{}));
}

// Reads the disk refuses leave their nodes to be asked for again and the readers going: once the disk reads
// again, the same pool streams. A reader the system refuses to start stops the ones started before it and the
// refusal reaches the caller (the program would end on a pool dropped with its readers running).
TEST_F(StreamPoolCloud, ReadsTheDiskRefusesLeaveTheReadersGoingAndTheNodesToAskAgain)
{
    const LoadedOctree& cloud = *cloud_;
    StreamPool pool;
    pool.setCapacity(64 * 1200);
    StreamLook look;
    const StreamSelectInput near = camera(glm::vec3(1, 1, 1), glm::vec3(50, 50, 50));
    {
        platform::FileFailureScope fail(platform::FileOp::Read, 1, EIO, 0);
        runFrames(pool, cloud, look, near, 30);
        EXPECT_GT(platform::fileOpCalls(platform::FileOp::Read), 0u) << "the readers went to the disk";
        EXPECT_EQ(pool.residentPoints(), 0u) << "nothing read, nothing resident";
    }
    runFrames(pool, cloud, look, near, 120);
    EXPECT_GT(pool.residentPoints(), 0u) << "the readers went on once the disk read again";
}

TEST(StreamPoolReaders, AReaderTheSystemRefusesStopsTheStartedOnesAndReachesTheCaller)
{
    for (unsigned refused = 1; refused <= 3; ++refused) {
        ThreadStartFailureScope scope(refused);
        EXPECT_THROW(StreamPool pool, std::system_error) << "reader " << refused;
    }
    StreamPool pool;
    EXPECT_FALSE(pool.stopped());
}

}  // namespace
}  // namespace zelt
