/*
 * Checks that class colours can be blended into a cloud and taken out again without changing a
 * bit, and that points are counted per class. Painting fills a backup of the own colours, which a
 * repaint blends from and a restore consumes, so the same backup has to be passed through the
 * whole sequence. The expected colours come from the channel blend itself, called point by point.
 */
#include "render/class_paint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/class_colour_blend.h"

namespace zelt {
namespace {

struct Cloud {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
};

// More than one chunk of the parallel loops, with random colours and classes.
Cloud randomCloud(std::size_t n)
{
    std::mt19937 rng(7);
    Cloud c;
    for (std::size_t i = 0; i < n; ++i) {
        // x carries the index, and the fixed intensity of 200 makes any write to the alpha channel
        // show.
        c.points.push_back({float(i), 0, 0, std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), 200});
        c.classes.push_back(std::uint8_t(rng() % 40));
    }
    return c;
}

ClassColourTable table()
{
    ClassColourTable t{};
    // The values wrap at 256 and differ between the channels of a class, so a swapped channel is
    // noticed: class 1 gets 122, 159 and 196.
    for (int i = 0; i < 256 * 3; ++i) t[i] = std::uint8_t(i * 37 + 11);
    return t;
}

TEST(ClassPaint, PaintAndRestoreAreBitExactAtEveryMix)
{
    const Cloud original = randomCloud(300000);
    const ClassColourTable t = table();
    // A mix of 2 lies past the full range and must act like 1, giving the exact class colour.
    for (const float mix : {0.0f, 0.3f, 1.0f, 2.0f}) {
        Cloud c = original;
        std::vector<std::uint8_t> backup;
        ASSERT_TRUE(paintClassColours(c.points, c.classes, table(), mix, backup));
        const std::int32_t w = classBlendWeight(mix);
        for (std::size_t i = 0; i < c.points.size(); i += 997) {
            const std::uint8_t* k = t.data() + 3 * c.classes[i];
            EXPECT_EQ(c.points[i].r, blendClassChannel(original.points[i].r, k[0], w)) << i;
            EXPECT_EQ(c.points[i].b, blendClassChannel(original.points[i].b, k[2], w)) << i;
            EXPECT_EQ(c.points[i].a, 200) << "the intensity stays";
        }
        if (mix >= 1.0f) {
            EXPECT_EQ(c.points[5].g, t[3 * c.classes[5] + 1]) << "a full mix is the class colour exactly";
        }
        // A second paint (a new mix) blends from the kept backup, not from the painted colours.
        ASSERT_TRUE(paintClassColours(c.points, c.classes, table(), 0.5f, backup));
        restoreOwnColours(c.points, backup);
        EXPECT_EQ(std::memcmp(c.points.data(), original.points.data(), c.points.size() * sizeof(OctPoint)), 0) << mix;
        EXPECT_TRUE(backup.empty());
    }
}

TEST(ClassPaint, AClassArrayOfAnotherSizeIsRefused)
{
    Cloud c = randomCloud(10);
    // Nine classes for ten points: the call must refuse before it makes a backup.
    c.classes.pop_back();
    std::vector<std::uint8_t> backup;
    EXPECT_FALSE(paintClassColours(c.points, c.classes, table(), 1.0f, backup));
    EXPECT_TRUE(backup.empty());
}

TEST(ClassCounts, EqualATallyLessTheDeletedPoints)
{
    const Cloud c = randomCloud(200000);
    std::array<std::uint32_t, 256> tally{};
    for (const std::uint8_t k : c.classes) ++tally[k];
    EXPECT_EQ(countClassPoints(c.classes, {}), tally);
    // The last index is far past the 200000 points but still fits 32 unsigned bits.
    const std::vector<std::uint32_t> deleted{0, 1, 4000000000u};
    --tally[c.classes[0]];
    --tally[c.classes[1]];
    EXPECT_EQ(countClassPoints(c.classes, deleted), tally) << "an index past the cloud is skipped";
}

}  // namespace
}  // namespace zelt
