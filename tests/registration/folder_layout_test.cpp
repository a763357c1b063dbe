// The layout of a folder for registration: extents between the 1 % and 99 % positions at an angle, each cloud
// turned to its smallest footprint with its long side along x, and the clouds placed in rows gap metres apart.
#include "registration/folder_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zelt {
namespace {

// A filled rectangle w x h centred on (cx, cy), turned by turnDeg, with one far stray point.
void rectangle(double cx, double cy, double w, double h, double turnDeg, std::vector<float>& xs, std::vector<float>& ys)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    const double a = turnDeg * M_PI / 180;
    xs.clear();
    ys.clear();
    for (int i = 0; i < 4000; ++i) {
        const double x = u(rng) * w, y = u(rng) * h;
        xs.push_back(float(cx + x * std::cos(a) - y * std::sin(a)));
        ys.push_back(float(cy + x * std::sin(a) + y * std::cos(a)));
    }
    xs.push_back(float(cx + 500));
    ys.push_back(float(cy - 500));
}

TEST(FolderLayout, ExtentsKeepStrayPointsOut)
{
    std::vector<float> xs, ys;
    rectangle(10, 20, 8, 4, 0, xs, ys);
    const RotatedExtent e = rotatedExtent(xs, ys, 10, 20, 0);
    ASSERT_TRUE(e.ok);
    EXPECT_NEAR(e.x99 - e.x1, 8 * 0.98, 0.2);
    EXPECT_NEAR(e.y99 - e.y1, 4 * 0.98, 0.2);
    const RotatedExtent q = rotatedExtent(xs, ys, 10, 20, 90);
    EXPECT_NEAR(q.x99 - q.x1, 4 * 0.98, 0.2) << "a quarter turn swaps the sides";
    EXPECT_FALSE(rotatedExtent({1, 1, 1}, {2, 2, 2}, 0, 0, 0).ok);
}

TEST(FolderLayout, NineCloudsInRowsOfThreeEachTurnedToItsSmallestFootprint)
{
    FolderLayout layout;
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) files.push_back("/f/s" + std::to_string(i) + ".las");
    layout.start(files);
    EXPECT_EQ(layout.perRow, 3);
    std::vector<float> xs, ys;
    double nextX = 0, rowY = 0, rowTop = 0;
    for (int i = 0; i < 9; ++i) {
        // Rectangles 6 x 3 turned by 37 degrees (the first: lying north-south, a quarter turn).
        const double turn = i == 0 ? 90 : 37;
        const double cx = 100 * i, cy = -30 * i;
        rectangle(cx, cy, 6, 3, turn, xs, ys);
        const LayoutPlacement p = layOutCloud(layout, xs, ys, cx, cy);
        ASSERT_TRUE(p.laidOut);
        // The turn brings the long side along x: the rectangle's own turn undone (modulo the half turn).
        const double left = std::fmod(turn + p.turnDeg + 720.0, 180.0);
        EXPECT_LT(std::min(left, 180 - left), 5.01) << i << " turned by " << p.turnDeg;
        // After the move, the turned extent's lower-left corner lies at the layout's target.
        const RotatedExtent e = rotatedExtent(xs, ys, cx, cy, p.turnDeg);
        EXPECT_GT(e.x99 - e.x1, e.y99 - e.y1) << i;
        const double cornerX = e.x1 + p.dx, cornerY = e.y1 + p.dy;
        if (i == 0) {
            EXPECT_NEAR(p.dx, 0, 1e-9) << "the first cloud stays where its extent lies";
            EXPECT_NEAR(p.dy, 0, 1e-9);
            nextX = cornerX;
            rowY = rowTop = cornerY;
        } else if (i % 3 == 0) {
            EXPECT_NEAR(cornerX, layout.rowStartX, 1e-9) << i << ": a new row starts at the first cloud's x";
            EXPECT_NEAR(cornerY, rowTop + 5.0, 1e-6) << i << ": gap above the tallest cloud of the row below";
            nextX = cornerX;
            rowY = rowTop = cornerY;
        } else {
            EXPECT_NEAR(cornerX, nextX, 1e-9) << i;
            EXPECT_NEAR(cornerY, rowY, 1e-9) << i;
        }
        nextX = cornerX + (e.x99 - e.x1) + 5.0;
        rowTop = std::max(rowTop, cornerY + (e.y99 - e.y1));
    }
    EXPECT_EQ(layout.laidOut, 9);
}

TEST(FolderLayout, FewPointsAreLeftWhereTheyLandedAndAnAlignedCloudIsNotTurned)
{
    FolderLayout layout;
    layout.start({"a", "b"});
    EXPECT_FALSE(layOutCloud(layout, std::vector<float>(9, 1.0f), std::vector<float>(9, 2.0f), 0, 0).laidOut);
    EXPECT_EQ(layout.laidOut, 0);
    std::vector<float> xs, ys;
    rectangle(0, 0, 8, 2, 0, xs, ys);
    const LayoutPlacement p = layOutCloud(layout, xs, ys, 0, 0);
    EXPECT_TRUE(p.laidOut);
    EXPECT_FALSE(p.moves) << "already smallest at 0 degrees and long along x";
}

}  // namespace
}  // namespace zelt
