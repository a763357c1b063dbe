/*
 * Checks that points of chosen classes can be hidden and brought back exactly. Hiding sets a
 * point's position to NaN and saves its index and position in a list; showing writes the saved
 * positions back and empties the list. Deleted points are NaN as well, so the list is what tells
 * the two apart. While points are hidden, the list has to follow any movement of the cloud.
 */
#include "render/class_visibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace zelt {
namespace {

// Several chunks of the parallel gather; each point's position tells its index.
struct Cloud {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
};
Cloud cloudOf(std::size_t n)
{
    std::mt19937 rng(3);
    Cloud c;
    for (std::size_t i = 0; i < n; ++i) {
        c.points.push_back({float(i) * 0.001f, float(i % 977) + 0.25f, -float(i % 13), 1, 2, 3, 200});
        c.classes.push_back(std::uint8_t(rng() % 7));
    }
    return c;
}

bool samePosition(const OctPoint& a, const OctPoint& b)
{
    // Comparing the bytes is stricter than ==: cloudOf gives z = -0.0 at every thirteenth point,
    // and a 0.0 put back in its place would be caught. It relies on x, y and z lying next to each
    // other.
    return std::memcmp(&a.x, &b.x, 3 * sizeof(float)) == 0;
}

TEST(ClassVisibility, HidingThenShowingBringsEveryPointBackExactlyAndDeletedPointsStayDeleted)
{
    Cloud c = cloudOf(300000);
    const std::vector<OctPoint> original = c.points;
    const float nan = std::nanf("");
    // Deleted ground points (x NaN, positions kept elsewhere) are never taken into the list.
    for (std::size_t i = 0; i < c.points.size(); i += 1000) c.points[i].x = c.points[i].y = c.points[i].z = nan;
    // The state before hiding, with the deletions in it. Once classes are hidden, c.points can no
    // longer tell which NaN was a deletion.
    const std::vector<OctPoint> edited = c.points;

    struct Case {
        std::vector<int> hidden;
    };
    // One class, then the first and the last, then all seven. The cases share one cloud, so each
    // starts from what the previous one restored.
    for (const Case& k : std::vector<Case>{{{2}}, {{0, 6}}, {{0, 1, 2, 3, 4, 5, 6}}}) {
        ClassFlags flags{};
        for (int h : k.hidden) flags[std::size_t(h)] = 1;
        ClassHiddenPoints list;
        const std::uint64_t hidden = hideFlaggedClasses(c.points, c.classes, flags, list);
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const bool deleted = std::isnan(edited[i].x);
            const bool classHidden = flags[c.classes[i]] != 0;
            if (classHidden && !deleted) ++expected;
            if (classHidden || deleted) EXPECT_TRUE(std::isnan(c.points[i].x)) << i;
            else EXPECT_TRUE(samePosition(c.points[i], original[i])) << i;
        }
        EXPECT_EQ(hidden, expected);
        EXPECT_EQ(list.indices.size(), expected);
        // The indices must come out ascending although the gather runs in parallel chunks.
        EXPECT_TRUE(std::is_sorted(list.indices.begin(), list.indices.end()));
        EXPECT_EQ(showClassHiddenPoints(c.points, list), expected);
        EXPECT_TRUE(list.empty());
        for (std::size_t i = 0; i < c.points.size(); ++i)
            EXPECT_TRUE(std::isnan(edited[i].x) ? std::isnan(c.points[i].x) : samePosition(c.points[i], original[i])) << i;
    }
}

TEST(ClassVisibility, NothingIsHiddenWithoutOneClassAPointAndAnIndexPastThePointsIsSkipped)
{
    Cloud c = cloudOf(10);
    ClassFlags flags{};
    flags[c.classes[0]] = 1;
    ClassHiddenPoints list;
    // With nine classes for ten points no class can be matched to its point, so even the flagged
    // class of point 0 stays visible.
    c.classes.pop_back();
    EXPECT_EQ(hideFlaggedClasses(c.points, c.classes, flags, list), 0u);
    EXPECT_TRUE(list.empty());
    // A list that outlived a smaller point array writes only inside it.
    list.indices = {1, 25};
    // Three floats belong to each index. Index 25 is past the ten points, so only point 1 is
    // written and the count is 1.
    list.positions = {7, 8, 9, 1, 1, 1};
    EXPECT_EQ(showClassHiddenPoints(c.points, list), 1u);
    EXPECT_EQ(c.points[1].x, 7);
    EXPECT_EQ(c.points[1].z, 9);
}

TEST(ClassVisibility, SavedPositionsMoveWithTheCloud)
{
    ClassHiddenPoints list;
    list.indices = {4};
    list.positions = {1, 2, 3};
    // A quarter turn about z and a shift of (10, 0, -1).
    transformClassHiddenPoints(list, {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, -1});
    // The twelve numbers are three rows of four with the shift last: x = -2 + 10 = 8, y = 1 and z
    // = 3 - 1 = 2.
    EXPECT_FLOAT_EQ(list.positions[0], 8);
    EXPECT_FLOAT_EQ(list.positions[1], 1);
    EXPECT_FLOAT_EQ(list.positions[2], 2);
}

}  // namespace
}  // namespace zelt
