// The selected points' class counts: counted from the selection mask and the cloud's classes, and counted again
// only when the selection or the cloud changed.
#include "ui/class_histogram.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

// The point count is separate from the class list, so a test can build a cloud with fewer classes
// than points.
std::shared_ptr<LoadedOctree> cloudOf(std::vector<std::uint8_t> classes, std::size_t points)
{
    auto c = std::make_shared<LoadedOctree>();
    c->points.resize(points);
    c->classes = std::move(classes);
    return c;
}

void select(VrShared& s, std::vector<std::uint8_t> mask)
{
    // Mask and generation change under one lock, so a reader holding it cannot pair a new mask
    // with an old generation. Without the increment, the histogram would treat the selection as
    // unchanged.
    std::lock_guard lock(s.pointSelectionMutex);
    s.pointSelectionMask = std::move(mask);
    ++s.selectionGeneration;
}

TEST(ClassHistogram, CountsTheSelectedPointsByClassWithinTheCloudAndTheMask)
{
    // In the first case the mask skips index 3, so classes 2, 6, 2 and 6 remain, two of each. In
    // the short-mask case only index 1 is selected: index 2 is also class 3 but lies past the mask
    // and is not counted.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> classes;
        std::size_t points;
        std::vector<std::uint8_t> mask;
        std::vector<std::pair<int, std::uint64_t>> expected;
    } cases[] = {
        {"two classes, ground first", {2, 6, 2, 6, 6}, 5, {1, 1, 1, 0, 1}, {{2, 2}, {6, 2}}},
        {"a mask longer than the cloud", {5, 5}, 2, {1, 1, 1, 1}, {{5, 2}}},
        {"a mask shorter than the cloud", {1, 3, 3}, 3, {0, 1}, {{3, 1}}},
        {"points past the class array are class 0", {7}, 3, {1, 1, 1}, {{0, 2}, {7, 1}}},
        {"nothing selected", {1, 2}, 2, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VrShared shared;
        const auto cloud = cloudOf(c.classes, c.points);
        select(shared, c.mask);
        // A new histogram has counted nothing yet, so `refresh` returns true even for the case
        // with nothing selected.
        ClassHistogram h;
        ASSERT_TRUE(h.refresh(shared, cloud.get()));
        // There is one slot for each value a class byte can hold. Comparing the whole array also
        // catches counts that land in a class the case does not list.
        std::array<std::uint64_t, 256> want{};
        for (const auto& [cls, n] : c.expected) want[std::size_t(cls)] = n;
        EXPECT_EQ(h.counts, want);
    }
}

TEST(ClassHistogram, OnlyANewSelectionOrAnotherCloudCountsAgain)
{
    VrShared shared;
    // Both clouds have three points, so the switch to `b` has to be noticed by something other
    // than size.
    const auto a = cloudOf({2, 2, 6}, 3), b = cloudOf({9, 9, 9}, 3);
    select(shared, {1, 1, 1});
    ClassHistogram h;
    ASSERT_TRUE(h.refresh(shared, a.get()));
    EXPECT_FALSE(h.refresh(shared, a.get())) << "the next frame, nothing changed";
    {
        // A mask written without a new generation (as a view move leaves it) is not counted again.
        std::lock_guard lock(shared.pointSelectionMutex);
        // A recount would now find one point of class 2. The count of 2 checked below shows that
        // the earlier result was kept.
        shared.pointSelectionMask[0] = 0;
    }
    EXPECT_FALSE(h.refresh(shared, a.get()));
    EXPECT_EQ(h.counts[2], 2u);
    select(shared, {0, 0, 1});
    ASSERT_TRUE(h.refresh(shared, a.get()));
    EXPECT_EQ(h.counts[2], 0u);
    EXPECT_EQ(h.counts[6], 1u);
    // The mask still selects only the last point, which is class 9 in `b`. Class 6 must fall back
    // to 0, since a recount starts from zero instead of adding to the old counts.
    ASSERT_TRUE(h.refresh(shared, b.get())) << "the current cloud changed";
    EXPECT_EQ(h.counts[9], 1u);
    EXPECT_EQ(h.counts[6], 0u);
}

}  // namespace
}  // namespace zelt::ui
