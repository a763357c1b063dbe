/*
 * Drives the selection highlight, the brush preview and the point preview through a fake set of
 * buffer calls that hands out host memory. A test sets points and a selection, moves the
 * generation or revision, calls the update or patch function, and reads the result back through
 * the mapped pointer. The selection mask, its count and its generation sit in VrShared and change
 * together under its mutex. Lowering the fake's limit makes it refuse sizes, which leads into the
 * halving, truncating and retry paths. The last test repeats a small highlight on a real Vulkan
 * device.
 */
#include "render/highlight_buffers.h"
#include "cloud/loaded_octree.h"

#include <cmath>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "render/gpu_allocator.h"
#include "scene/vr_shared.h"
#include "support/vk_test_context.h"

namespace {

using zelt::OctPoint;

// Buffers in host memory that refuse sizes above a limit, counting what was asked.
struct FakeBuffers {
    // Counted in points, not bytes. The default of all ones refuses nothing, and 0 refuses any
    // request for at least one point.
    std::uint64_t limit = ~std::uint64_t(0);
    std::vector<std::uint64_t> asked;
    // Owns the storage behind the mapped pointers, so its size is the number of buffers made and
    // not yet destroyed.
    std::map<VkBuffer, std::unique_ptr<std::vector<OctPoint>>> live;
    // Starts at 1 so that no handle handed out equals VK_NULL_HANDLE.
    std::uintptr_t next = 1;
    int waits = 0;

    // The callbacks hold a pointer to this object, so it must stay in place for as long as the
    // returned ops are used.
    zelt::OverlayBufferOps ops()
    {
        zelt::OverlayBufferOps o;
        o.create = [this](std::uint64_t points, VkBuffer& buffer, zelt::gpu::Allocation& allocation) {
            // Recorded before the limit is tested, so refused sizes show up in the list too.
            asked.push_back(points);
            if (points > limit) return false;
            buffer = reinterpret_cast<VkBuffer>(next++);
            auto storage = std::make_unique<std::vector<OctPoint>>(points);
            // Stays valid after the move below: moving the unique_ptr hands over the vector
            // without relocating its elements.
            allocation.mapped = storage->data();
            allocation.coherent = true;
            live[buffer] = std::move(storage);
            return true;
        };
        o.destroy = [this](VkBuffer& buffer, zelt::gpu::Allocation& allocation) {
            live.erase(buffer);
            buffer = VK_NULL_HANDLE;
            allocation = {};
        };
        o.waitIdle = [this] { ++waits; };
        return o;
    }
};

// Point i has x = i, so a copied point tells which index it came from. A float holds integers
// exactly up to 2^24, far above the 300000 used here.
std::vector<OctPoint> line(std::size_t n)
{
    std::vector<OctPoint> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i].x = float(i);
    return p;
}

// Replaces the whole selection. The count is taken from the length of the list, so the ids must be
// distinct and below n. Moving the generation is what lets an update notice the change, even when
// the same ids are selected again.
void select(zelt::VrShared& vr, std::size_t n, const std::vector<std::size_t>& ids)
{
    std::lock_guard lock(vr.pointSelectionMutex);
    vr.pointSelectionMask.assign(n, 0);
    for (std::size_t i : ids) vr.pointSelectionMask[i] = 1;
    vr.selectedPointCount = std::int32_t(ids.size());
    ++vr.selectionGeneration;
}

TEST(HighlightBufferPoints, HeadroomCappedByTheCloud)
{
    struct Case {
        std::uint64_t d, n, expected;
    };
    // The size is d plus half of d plus 65536, held to n. For d = 100000 that is 215536, well
    // below ten million; for d = 1000000 it would be 1565536, so the cloud's 1200000 wins.
    for (const Case& c : {Case{10, 1000, 1000}, Case{0, 10, 10}, Case{100000, 10000000, 100000 + 50000 + 65536},
                          Case{1000000, 1200000, 1200000}, Case{0, 0, 0}})
        EXPECT_EQ(zelt::highlightBufferPoints(c.d, c.n), c.expected) << c.d << " of " << c.n;
}

TEST(SelectionHighlight, SelectedPointsWithoutDeletedOnesInAFixedColour)
{
    zelt::VrShared vr;
    std::vector<OctPoint> points = line(1000);
    // A NaN x marks a deleted point. It stays in the mask and in the selected count but must not
    // reach the buffer.
    points[20].x = std::nanf("");
    // Around the eight-byte steps: the first, the ends of a run, the last byte (a partial run).
    const std::vector<std::size_t> ids = {0, 7, 8, 15, 16, 20, 500, 991, 999};
    select(vr, points.size(), ids);
    FakeBuffers fake;
    zelt::SelectionHighlight h;
    EXPECT_TRUE(zelt::updateSelectionHighlight(h, vr, points, 1.0, fake.ops()));
    EXPECT_EQ(fake.asked, (std::vector<std::uint64_t>{1000})) << "headroom capped at the point count";
    EXPECT_EQ(h.gpu.capacity, 1000u);
    EXPECT_EQ(h.indices, (std::vector<std::uint32_t>{0, 7, 8, 15, 16, 500, 991, 999})) << "the NaN point is out";
    ASSERT_EQ(h.count, 8u);
    const auto* out = static_cast<const OctPoint*>(h.gpu.allocation.mapped);
    EXPECT_EQ(out[7].x, 999.0f);
    EXPECT_EQ(std::vector<int>({out[0].r, out[0].g, out[0].b, out[0].a}), (std::vector<int>{0, 230, 255, 255}));

    // A full second has passed, so the throttle cannot be what holds this call back.
    EXPECT_FALSE(zelt::updateSelectionHighlight(h, vr, points, 2.0, fake.ops())) << "generation unchanged";
    select(vr, points.size(), {3});
    // Only 0.04 s after the rebuild at 1.0. The idle call at 2.0 must not have counted as a
    // rebuild, or the next call at 1.05 would be throttled as well.
    EXPECT_FALSE(zelt::updateSelectionHighlight(h, vr, points, 1.04, fake.ops())) << "throttled below 0.05 s";
    EXPECT_TRUE(zelt::updateSelectionHighlight(h, vr, points, 1.05, fake.ops()));
    EXPECT_EQ(h.count, 1u);
    EXPECT_EQ(fake.asked.size(), 1u) << "a smaller selection keeps the buffer";
    EXPECT_EQ(fake.waits, 0);

    select(vr, points.size(), {});
    // A fresh highlight, so neither an earlier buffer nor an earlier rebuild time plays a part.
    zelt::SelectionHighlight empty;
    EXPECT_TRUE(zelt::updateSelectionHighlight(empty, vr, points, 0.0, fake.ops()));
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(vr.statusText(), "") << "an empty selection needs no buffer and is no failure";
}

TEST(SelectionHighlight, RefusedEverySizeReportsOnceAndHalvingTruncatesOnce)
{
    zelt::VrShared vr;
    const std::vector<OctPoint> points = line(300000);
    std::vector<std::size_t> ids;
    for (std::size_t i = 0; i < 200000; ++i) ids.push_back(i);
    select(vr, points.size(), ids);
    FakeBuffers fake;
    fake.limit = 0;
    zelt::SelectionHighlight h;
    testing::internal::CaptureStderr();
    zelt::updateSelectionHighlight(h, vr, points, 0.0, fake.ops());
    // The same ids again, but the generation moves, so the second update runs through all the
    // refusals once more and the message has its chance to repeat.
    select(vr, points.size(), ids);
    zelt::updateSelectionHighlight(h, vr, points, 1.0, fake.ops());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[sel] highlight buffer: no GPU memory for 200000 point(s)\n") << "once, not every rebuild";
    // 200000 selected points ask for 365536, held to the cloud's 300000. Halving gives 150000 and
    // 75000; the next half, 37500, is below 65536 and is not tried.
    EXPECT_EQ(fake.asked, (std::vector<std::uint64_t>{300000, 150000, 75000, 300000, 150000, 75000}))
        << "halved while at least 65,536";
    EXPECT_EQ(vr.statusText(), "Selected points cannot be HIGHLIGHTED: the GPU refused the highlight buffer. The "
                               "selection itself is fine -- Del, export and the count all still work.");
    EXPECT_EQ(h.count, 0u);

    // Now 300000 is refused and its half, 150000, is granted, which is too small for the 200000
    // selected points.
    fake.limit = 160000;
    fake.asked.clear();
    select(vr, points.size(), ids);
    // The capture spans both rebuilds below, so the exact comparison also shows that the second
    // one writes nothing.
    testing::internal::CaptureStderr();
    zelt::updateSelectionHighlight(h, vr, points, 2.0, fake.ops());
    select(vr, points.size(), ids);
    zelt::updateSelectionHighlight(h, vr, points, 3.0, fake.ops());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[sel] highlight truncated at 150000 of 200000 selected point(s)\n");
    EXPECT_EQ(vr.statusText(),
              "Highlighting only 150000 of 200000 selected points (GPU memory). The selection itself is complete.");
    EXPECT_EQ(h.count, 150000u);
    EXPECT_EQ(h.indices.back(), 149999u) << "the first points in index order";
    EXPECT_EQ(fake.live.size(), 1u) << "the old buffer was destroyed before the new one was made";
}

std::shared_ptr<zelt::LoadedOctree> gridCloud()
{
    // 10 x 10 x 10 points one apart in two nodes split at x = 5.
    auto c = std::make_shared<zelt::LoadedOctree>();
    // With x outermost, point (x, y, z) has index 100x + 10y + z. The nodes rely on this: indices
    // 0 to 499 are x = 0 to 4, and index 500 is (5, 0, 0).
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z) {
                OctPoint p;
                p.x = float(x), p.y = float(y), p.z = float(z);
                c->points.push_back(p);
            }
    zelt::LoadedNode a, b;
    a.first = 0, a.count = 500, a.size = 5.0f;
    b.first = 500, b.count = 500, b.min[0] = 5.0f, b.size = 5.0f;
    c->loadedNodes = {a, b};
    return c;
}

// A brush step on the shared selection: the points join (or leave) it and the generation moves on; the
// changed indices come back.
std::vector<std::uint32_t> brushStep(zelt::VrShared& vr, const std::vector<std::uint32_t>& ids, bool erase)
{
    // Holds just the points whose mask byte flips. An id already in the wanted state, or listed
    // twice, is not counted again, which keeps the selected count equal to the number of ones in
    // the mask.
    std::vector<std::uint32_t> changed;
    std::lock_guard lock(vr.pointSelectionMutex);
    for (std::uint32_t i : ids)
        if (vr.pointSelectionMask[i] != (erase ? 0 : 1)) {
            vr.pointSelectionMask[i] = erase ? 0 : 1;
            changed.push_back(i);
        }
    vr.selectedPointCount += erase ? -std::int32_t(changed.size()) : std::int32_t(changed.size());
    // Moves by exactly one for a step, even if no point changed; a patch can then tell whether its
    // list was current just before the step.
    ++vr.selectionGeneration;
    return changed;
}

// The visible items of a highlight by the point they stand for, with their position and colour.
std::map<std::uint32_t, std::vector<float>> shownItems(const zelt::SelectionHighlight& h)
{
    // Keyed by point index, so two highlights compare equal whatever the order of their items.
    // Items with a NaN x are left out because they draw nothing.
    std::map<std::uint32_t, std::vector<float>> shown;
    const auto* out = static_cast<const OctPoint*>(h.gpu.allocation.mapped);
    for (std::uint32_t k = 0; k < h.count; ++k)
        if (!std::isnan(out[k].x))
            shown[h.indices[k]] = {out[k].x, out[k].y, out[k].z, float(out[k].r), float(out[k].g), float(out[k].b)};
    return shown;
}

TEST(SelectionHighlight, ABrushStepPatchesTheListToWhatARebuildShows)
{
    zelt::VrShared vr;
    std::vector<OctPoint> points = line(1000);
    // Point 42 is deleted but still gets brushed in the first step, so the patch has to leave it
    // out of sight just as a rebuild does.
    points[42].x = std::nanf("");
    select(vr, points.size(), {1, 2, 3, 500});
    FakeBuffers fake;
    zelt::SelectionHighlight h;
    ASSERT_TRUE(zelt::updateSelectionHighlight(h, vr, points, 1.0, fake.ops()));
    struct Step {
        std::vector<std::uint32_t> ids;
        bool erase;
    };
    // Adds (one point deleted), erases that take items out of the middle, and adds that bring points back.
    const std::vector<Step> steps = {
        {{10, 11, 12, 42, 3}, false}, {{2, 11, 500}, true}, {{2, 600, 601}, false}, {{1, 2, 3, 10, 12, 600}, true}};
    // Moves on by a second at each step, so a false from the update means the list is current and
    // not that the throttle held it back.
    double now = 1.0;
    for (const Step& step : steps) {
        const std::vector<std::uint32_t> changed = brushStep(vr, step.ids, step.erase);
        // The patch gets the changed indices, not the brushed ones: in the first step 3 is already
        // selected and is not among them. The visible points go from {1, 2, 3, 500} to {1, 2, 3,
        // 10, 11, 12, 500}, {1, 3, 10, 12}, {1, 2, 3, 10, 12, 600, 601} and at last {601}.
        ASSERT_TRUE(zelt::patchSelectionHighlight(h, vr, points, changed, step.erase, fake.ops()));
        EXPECT_FALSE(zelt::updateSelectionHighlight(h, vr, points, now += 1.0, fake.ops())) << "the patch is current";
        // Built from nothing with the same mask, this is the reference the patched list must
        // match.
        zelt::SelectionHighlight rebuilt;
        ASSERT_TRUE(zelt::updateSelectionHighlight(rebuilt, vr, points, now, fake.ops()));
        EXPECT_EQ(shownItems(h), shownItems(rebuilt)) << "after the step erasing " << step.erase;
        // Each buffer item needs its index beside it, as a later erase has to find the item by its
        // point.
        EXPECT_EQ(h.indices.size(), h.count);
    }
}

TEST(SelectionHighlight, APatchThatCannotBeMadeLeavesTheListToTheNextRebuild)
{
    zelt::VrShared vr;
    const std::vector<OctPoint> points = line(1000);
    select(vr, points.size(), {1});
    FakeBuffers fake;
    zelt::SelectionHighlight h;
    ASSERT_TRUE(zelt::updateSelectionHighlight(h, vr, points, 1.0, fake.ops()));
    ASSERT_EQ(h.gpu.capacity, 1000u);

    // A change the list has not seen yet (a box select before the step) is never covered by a patch.
    select(vr, points.size(), {1, 5, 6});
    // The list is one generation behind here, and the brush step below makes it two. A refused
    // patch must leave this number alone, or the rebuild would take the list for current and lose
    // points 5 and 6.
    const std::uint64_t seen = h.generation;
    EXPECT_FALSE(zelt::patchSelectionHighlight(h, vr, points, brushStep(vr, {7}, false), false, fake.ops()));
    EXPECT_EQ(h.generation, seen);
    EXPECT_TRUE(zelt::updateSelectionHighlight(h, vr, points, 2.0, fake.ops()));
    EXPECT_EQ(h.indices, (std::vector<std::uint32_t>{1, 5, 6, 7}));

    // No room for the new points: the list stays as it was and the next rebuild makes a bigger buffer.
    h.gpu.capacity = 5;
    std::vector<std::uint32_t> more = {20, 21};
    // Four items and two new ones need room for six, one more than the capacity set above.
    EXPECT_FALSE(zelt::patchSelectionHighlight(h, vr, points, brushStep(vr, more, false), false, fake.ops()));
    EXPECT_EQ(h.count, 4u);
    EXPECT_TRUE(zelt::updateSelectionHighlight(h, vr, points, 3.0, fake.ops()));
    EXPECT_EQ(h.count, 6u);

    // Nothing changed, or no buffer: nothing to patch.
    EXPECT_FALSE(zelt::patchSelectionHighlight(h, vr, points, {}, false, fake.ops()));
    zelt::SelectionHighlight none;
    // This highlight has never been built, so there is no buffer to write into.
    EXPECT_FALSE(zelt::patchSelectionHighlight(none, vr, points, {3}, false, fake.ops()));
}

TEST(BrushPreview, PointsUnderTheBrushRebuiltEachFrame)
{
    auto cloud = gridCloud();
    // Index 0 is the point at (0, 0, 0), exactly where the brush is put.
    cloud->points[0].x = std::nanf("");
    FakeBuffers fake;
    zelt::BrushPreview brush;
    brush.centre = {0, 0, 0};
    brush.radius = 1.0f;
    zelt::updateBrushPreview(brush, *cloud, fake.ops());
    EXPECT_EQ(brush.count, 0u) << "brush off";
    brush.on = true;
    zelt::updateBrushPreview(brush, *cloud, fake.ops());
    EXPECT_EQ(brush.count, 3u) << "the three neighbours at distance 1; the deleted centre is out";
    EXPECT_EQ(fake.asked, (std::vector<std::uint64_t>{65536}));
    const auto* out = static_cast<const OctPoint*>(brush.gpu.allocation.mapped);
    EXPECT_EQ(std::vector<int>({out[0].r, out[0].g, out[0].b}), (std::vector<int>{120, 235, 255}));

    // Halfway between grid points: the nearest eight lie at sqrt(0.75), about 0.87, inside the
    // radius of 0.9, and the next ones at about 1.66.
    brush.centre = {5.5f, 5.5f, 5.5f};
    brush.radius = 0.9f;
    zelt::updateBrushPreview(brush, *cloud, fake.ops());
    EXPECT_EQ(brush.count, 8u) << "the eight corners around the centre, from both nodes";
    std::vector<std::uint32_t> all;
    // The radius of 100 takes in the whole cloud, so the limit alone decides the count.
    zelt::brushSearch(*cloud, {5, 5, 5}, 100.0f, 10, all);
    EXPECT_EQ(all.size(), 10u) << "the limit";
    cloud->loadedNodes.clear();
    // The limit of 5000 is out of reach here: 1000 points less the deleted one make 999. The ten
    // results of the call before are replaced, not added to.
    zelt::brushSearch(*cloud, {5, 5, 5}, 100.0f, 5000, all);
    EXPECT_EQ(all.size(), 999u) << "no nodes: every point";

    fake.limit = 0;
    brush.gpu.capacity = 0;  // pretend the buffer must grow
    zelt::updateBrushPreview(brush, *cloud, fake.ops());
    EXPECT_EQ(brush.count, 0u);
    EXPECT_EQ(brush.gpu.buffer, VK_NULL_HANDLE) << "refused: no preview this frame";
    fake.limit = ~std::uint64_t(0);
    // The nodes are still cleared, so these eight points come from the search over the whole point
    // list.
    zelt::updateBrushPreview(brush, *cloud, fake.ops());
    EXPECT_EQ(brush.count, 8u) << "the next frame tries again";
}

TEST(PointPreview, CopiedOnlyWhenTheRevisionMovesIntoABufferThatOnlyGrowsFromAtLeast4096)
{
    FakeBuffers fake;
    zelt::PointPreview preview;
    // The steps run in order on one preview, so what a step asks for depends on the buffer left by
    // those before it.
    struct Step {
        const char* what;
        std::size_t points;
        bool changed;
        std::vector<std::uint64_t> asked;  // every buffer asked for so far
        std::uint32_t count;
    } steps[] = {
        {"nothing to show asks for no buffer", 0, true, {}, 0},
        {"ten points: the smallest buffer", 10, true, {4096}, 10},
        {"the same revision copies nothing", 20, false, {4096}, 10},
        {"more than the buffer holds: half as much again", 6000, true, {4096, 9000}, 6000},
        {"fewer again: the buffer stays", 5, true, {4096, 9000}, 5},
    };
    for (const Step& s : steps) {
        preview.points = line(s.points);
        // The points are replaced in every step, but a copy is due only when this number moves.
        if (s.changed) ++preview.revision;
        EXPECT_TRUE(zelt::updatePointPreview(preview, fake.ops())) << s.what;
        EXPECT_EQ(fake.asked, s.asked) << s.what;
        EXPECT_EQ(preview.count, s.count) << s.what;
        // Without a buffer there is no mapped memory to read.
        if (s.count == 0) continue;
        const auto* out = static_cast<const OctPoint*>(preview.gpu.allocation.mapped);
        EXPECT_EQ(out[s.count - 1].x, float(s.count - 1)) << s.what;
    }
    EXPECT_EQ(fake.live.size(), 1u) << "the outgrown buffer was destroyed";

    fake.limit = 0;
    preview.points = line(20000);
    ++preview.revision;
    EXPECT_FALSE(zelt::updatePointPreview(preview, fake.ops()));
    EXPECT_EQ(preview.count, 0u) << "refused: nothing drawn";
    fake.limit = ~std::uint64_t(0);
    // The revision has not moved since the refusal, so a refused copy must not be noted as done.
    EXPECT_TRUE(zelt::updatePointPreview(preview, fake.ops())) << "the next frame tries again";
    EXPECT_EQ(preview.count, 20000u);
}

TEST(OverlayBuffers, MadeMappedAndDestroyedOnTheDevice)
{
    zelt::test::VkTestContext vk;
    ASSERT_TRUE(vk.ok()) << vk.failure();
    zelt::gpu::Allocator allocator;
    std::string error;
    ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
    // Counted after the setup, so that only messages caused by the overlay calls and the shutdown
    // make the test fail.
    const int errorsBefore = vk.validationErrors();
    {
        const zelt::OverlayBufferOps ops = zelt::gpuOverlayBufferOps(vk.device(), allocator);
        zelt::VrShared vr;
        const std::vector<OctPoint> points = line(100);
        select(vr, points.size(), {1, 2, 3});
        zelt::SelectionHighlight h;
        zelt::updateSelectionHighlight(h, vr, points, 0.0, ops);
        EXPECT_NE(h.gpu.buffer, VK_NULL_HANDLE);
        EXPECT_EQ(h.count, 3u);
        EXPECT_EQ(static_cast<const OctPoint*>(h.gpu.allocation.mapped)[2].x, 3.0f);
        // The buffer is given back by hand while the device and allocator are still alive; the
        // live block count below must then be 0.
        zelt::releaseOverlayBuffer(h.gpu, ops);
        EXPECT_EQ(h.gpu.buffer, VK_NULL_HANDLE);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    // Shut down before the errors are compared, so complaints raised during the teardown count as
    // well.
    allocator.shutdown();
    EXPECT_EQ(vk.validationErrors(), errorsBefore);
}

}  // namespace
