/*
 * Checks hiding points by a cropping outline and the undo and redo history that goes with it. An
 * outline in view pixels is tested against each point's projected position, and a hidden point is
 * marked by a NaN x. The history keeps the hidden indices, the batch sizes and the old positions,
 * so undo can restore exactly the points a crop hid. The grid and the simple view matrices let the
 * expected counts be worked out by hand.
 */
#include "render/crop_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

// Points on the integer grid -10..10 in x and y, z = 1.
std::vector<OctPoint> grid()
{
    // 21 * 21 = 441 points. The four bytes after the position differ from each other, so a mix-up
    // among them shows in the bitwise comparison further down.
    std::vector<OctPoint> points;
    for (int y = -10; y <= 10; ++y)
        for (int x = -10; x <= 10; ++x) points.push_back({float(x), float(y), 1.0f, 9, 8, 7, 6});
    return points;
}

// An orthographic top view 200 x 200 pixels over [-10, 10]: pixel x = 10 x + 100, pixel y = 10 y + 100.
constexpr std::array<float, 16> kTop{0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// The same, with w = z - 1 (column 2 and 3 of row 3): the grid's points at z = 1 are at the eye.
constexpr std::array<float, 16> kWFromZ{0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1};

// Corners as x y pairs around the square. Limits ending in 5 fall halfway between grid points,
// which are 10 pixels apart: 55 to 145 holds the pixels 60 to 140, that is -4 to 4, or 9 * 9 = 81
// points.
std::vector<float> box(float lo, float hi) { return {lo, lo, hi, lo, hi, hi, lo, hi}; }

std::size_t hiddenCount(const std::vector<OctPoint>& points)
{
    return std::size_t(std::count_if(points.begin(), points.end(), [](const OctPoint& p) { return std::isnan(p.x); }));
}

TEST(HideByCrop, SidesShapesAndTheEye)
{
    struct Case {
        const char* what;
        std::array<float, 16> clip;
        std::vector<float> outline;
        bool hideInside;
        std::size_t hidden;
    };
    // Each edge is there twice, so a ray from any point crosses an even number of edges and the
    // point counts as outside.
    auto twice = box(55, 145);
    twice.insert(twice.end(), twice.begin(), twice.end());
    const Case cases[] = {
        {"box, inside hidden: x and y in -4..4", kTop, box(55, 145), true, 81},
        {"box, outside hidden", kTop, box(55, 145), false, 441 - 81},
        {"any corner order is the same box", kTop, {145, 145, 145, 55, 55, 55, 55, 145}, true, 81},
        {"an outline traced twice covers nothing (even-odd)", kTop, twice, true, 0},
        {"triangle y <= x inside the box", kTop, {50.5f, 55, 145, 55, 145, 149.5f}, true, 45},
        {"two vertices are ignored", kTop, {55, 55, 145, 145}, true, 0},
        {"outside hidden also takes the points at the eye (w = 0)", kWFromZ, box(-1, 201), false, 441},
        {"the whole view, outside hidden, takes nothing in front of the eye", kTop, box(-1, 201), false, 0},
    };
    for (const Case& c : cases) {
        std::vector<OctPoint> points = grid();
        PointEditHistory h;
        // A made-up redo entry of one batch, one index and one position, there only to show
        // whether the crop clears it.
        h.cropRedoBatchSizes = {1};
        h.cropRedoIndices = {0};
        h.cropRedoPositions = {0, 0, 0};
        const std::uint64_t hidden = hideByCrop(points, h, c.clip, 200, 200, c.outline, c.hideInside);
        EXPECT_EQ(hidden, c.hidden) << c.what;
        EXPECT_EQ(hiddenCount(points), c.hidden) << c.what;
        EXPECT_EQ(h.cropBatchSizes.size(), c.hidden ? 1u : 0u) << c.what;
        EXPECT_EQ(h.cropRedoBatchSizes.empty(), c.hidden > 0) << "a crop empties the redo side, a void one not: " << c.what;
        EXPECT_TRUE(std::is_sorted(h.cropHiddenIndices.begin(), h.cropHiddenIndices.end())) << c.what;
    }
}

TEST(HideByCrop, AlreadyHiddenPointsAreNeverCountedTwice)
{
    std::vector<OctPoint> points = grid();
    PointEditHistory h;
    EXPECT_EQ(hideByCrop(points, h, kTop, 200, 200, box(55, 145), true), 81u);
    EXPECT_EQ(hideByCrop(points, h, kTop, 200, 200, box(55, 145), true), 0u);
    // 35 to 165 holds -6 to 6, so 13 * 13 = 169 points lie inside, but the 81 hidden before belong
    // to the first batch and only 88 are new. Counting them again would let one undo bring back
    // points that an earlier crop still hides.
    EXPECT_EQ(hideByCrop(points, h, kTop, 200, 200, box(35, 165), true), 13u * 13 - 81);
    EXPECT_EQ(h.cropBatchSizes, (std::vector<std::uint64_t>{81, 13 * 13 - 81}));
}

TEST(CropHistory, UndoRedoAndUnhideAllReplayOldestFirst)
{
    const std::vector<OctPoint> original = grid();
    std::vector<OctPoint> points = original;
    PointEditHistory h;
    // The last two boxes have edges running through grid points, so the counts are measured after
    // each crop instead of being written down here.
    const std::vector<std::vector<float>> shapes{box(55, 145), box(0, 60), box(140, 200)};
    std::vector<std::size_t> hiddenAfter;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        ASSERT_GT(hideByCrop(points, h, kTop, 200, 200, shapes[i], true), 0u);
        // Hiding points records the batch but not the outline; the caller adds the crop record
        // itself, and the history is valid only while the two lists match.
        CropRecord r;
        r.outline = shapes[i];
        h.crops.push_back(r);
        hiddenAfter.push_back(hiddenCount(points));
    }
    ASSERT_TRUE(h.cropHistoryValid());

    EXPECT_FALSE(undoLastCrop(points, h).empty());
    EXPECT_EQ(hiddenCount(points), hiddenAfter[1]) << "undo takes back only the newest crop";
    EXPECT_EQ(redoCrop(points, h).size(), hiddenAfter[2] - hiddenAfter[1]);
    EXPECT_EQ(hiddenCount(points), hiddenAfter[2]);

    ASSERT_TRUE(clearCrops(points, h));
    // Comparing bytes covers the colours as well as the positions, and finds differences a float
    // comparison would pass, such as the sign of a zero.
    EXPECT_EQ(std::memcmp(points.data(), original.data(), points.size() * sizeof(OctPoint)), 0) << "bit for bit";
    EXPECT_EQ(h.cropRedoBatchSizes.size(), 3u);
    EXPECT_TRUE(h.crops.empty() && h.cropBatchSizes.empty());
    // Clearing moves all three crops to the redo side, and the oldest must come back first: each
    // batch holds only what was new at its turn, so another order would give other counts along
    // the way.
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_FALSE(redoCrop(points, h).empty());
        EXPECT_EQ(hiddenCount(points), hiddenAfter[i]) << "redo " << i << " replays the crops in the order made";
        EXPECT_EQ(h.crops.back().outline, shapes[i]);
    }
    EXPECT_TRUE(h.cropHistoryValid());
    EXPECT_TRUE(redoCrop(points, h).empty());
}

TEST(CropHistory, UndoOnAnEmptyHistoryDoesNothing)
{
    std::vector<OctPoint> points = grid();
    PointEditHistory h;
    EXPECT_TRUE(undoLastCrop(points, h).empty());
    EXPECT_TRUE(redoCrop(points, h).empty());
    // Unlike the successful clear above, this one returns false because there was no crop to take
    // back.
    EXPECT_FALSE(clearCrops(points, h));
    EXPECT_EQ(hiddenCount(points), 0u);
}

}  // namespace
}  // namespace zelt
