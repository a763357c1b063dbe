// The boundary search of HATCH by a point: the closed area around a point from loose 2D segments.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cad/cad_boundary.h"

namespace zelt {
namespace {

using Segments = std::vector<BoundarySegment>;

void addRect(Segments& s, double x0, double y0, double x1, double y1)
{
    s.push_back({x1, y0, x1, y1});  // right side first
    s.push_back({x1, y1, x0, y1});
    s.push_back({x0, y1, x0, y0});
    s.push_back({x0, y0, x1, y0});
}

double signedArea(const std::vector<BoundaryPoint>& p)
{
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const BoundaryPoint& u = p[i];
        const BoundaryPoint& v = p[(i + 1) % p.size()];
        a += u[0] * v[1] - u[1] * v[0];
    }
    return a / 2;
}

TEST(FindBoundary, RectangleOfFourSegmentsComesBackCounterClockwiseFromTheRightSide)
{
    Segments s;
    addRect(s, -1, -1, 2, 1);
    std::vector<BoundaryPoint> poly;
    std::string error;
    ASSERT_TRUE(findBoundary(s, 0, 0, poly, &error)) << error;
    ASSERT_EQ(poly.size(), 4u);
    EXPECT_EQ(poly[0], (BoundaryPoint{2, -1}));  // the lower end of the right side
    EXPECT_EQ(poly[1], (BoundaryPoint{2, 1}));
    EXPECT_DOUBLE_EQ(signedArea(poly), 6.0);
}

struct Case {
    const char* name;
    Segments segments;
    double px, py;
    const char* error;     // empty: a boundary is found
    double area;           // of the boundary found
    std::size_t corners;   // of the boundary found
};

Segments nested(double ix0, double iy0, double ix1, double iy1)
{
    Segments s;
    addRect(s, -10, -10, 10, 10);
    addRect(s, ix0, iy0, ix1, iy1);
    return s;
}

TEST(FindBoundary, TableOfCases)
{
    Segments stub;
    addRect(stub, 0, 0, 4, 4);
    stub.push_back({4, 2, 7, 2});
    Segments crossing;  // a "#" of four long lines: the middle cell
    crossing.push_back({-1, 0, 4, 0});
    crossing.push_back({-1, 3, 4, 3});
    crossing.push_back({0, -1, 0, 4});
    crossing.push_back({3, -1, 3, 4});
    Segments u;
    u.push_back({-2, -2, 2, -2});
    u.push_back({-2, -2, -2, 2});
    u.push_back({2, -2, 2, 2});
    Segments vertexHeight;  // a diamond: the ray runs through its right corner
    vertexHeight.push_back({0, -2, 2, 0});
    vertexHeight.push_back({2, 0, 0, 2});
    vertexHeight.push_back({0, 2, -2, 0});
    vertexHeight.push_back({-2, 0, 0, -2});
    Segments twoIslands = nested(2, -1, 3, 1);
    addRect(twoIslands, 5, -1, 6, 1);
    Segments outside;
    addRect(outside, 0, 0, 1, 1);

    const Case cases[] = {
        {"island left of the pick", nested(-5, -1, -3, 1), 0, 0, "", 400, 4},
        // The ray meets the island first: its clockwise walk is passed over and the outer loop found.
        {"island right of the pick", nested(2, -1, 4, 1), 0, 0, "", 400, 4},
        {"two islands right of the pick", twoIslands, 0, 0, "", 400, 4},
        {"inside the island", nested(2, -1, 4, 1), 3, 0, "", 4, 4},
        {"stub pruned, its foot stays a corner", stub, 1, 1, "", 16, 5},
        {"crossing lines split", crossing, 1, 1, "", 9, 4},
        {"point at a vertex's height", vertexHeight, 0, 0, "", 8, 4},
        {"outside every shape", outside, 5, 0.5, "the point is not inside a closed area", 0, 0},
        {"left of every shape", outside, -5, 0.5, "the point is not inside a closed area", 0, 0},
        {"single segment", Segments{{0, 0, 1, 0}}, 0, 0, "no boundary around that point", 0, 0},
        {"open U is pruned away", u, 0, 0, "the point is not inside a closed area", 0, 0},
        {"zero-length and broken segments are not used",
         Segments{{0, 0, 0, 0}, {1, 1, 1, 1}, {NAN, 0, 1, 1}}, 0, 0, "no boundary around that point", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BoundaryPoint> poly{{9, 9}};
        std::string error;
        const bool ok = findBoundary(c.segments, c.px, c.py, poly, &error);
        if (*c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(poly.empty());
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(poly.size(), c.corners);
        EXPECT_NEAR(signedArea(poly), c.area, 1e-9);
    }
}

TEST(FindBoundary, RoomPlanWithManyColumnsFindsEveryRoom)
{
    // A grid of 10 x 10 rooms, each with a column right of its centre: every pick finds its room.
    Segments s;
    for (int i = 0; i <= 10; ++i) {
        s.push_back({0, double(i) * 5, 50, double(i) * 5});
        s.push_back({double(i) * 5, 0, double(i) * 5, 50});
    }
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) addRect(s, c * 5 + 3, r * 5 + 2, c * 5 + 4, r * 5 + 3);
    for (int r = 0; r < 10; r += 3)
        for (int c = 0; c < 10; c += 3) {
            std::vector<BoundaryPoint> poly;
            std::string error;
            ASSERT_TRUE(findBoundary(s, c * 5 + 1.5, r * 5 + 2.5, poly, &error)) << error;
            EXPECT_NEAR(signedArea(poly), 25.0, 1e-9);
        }
}

}  // namespace
}  // namespace zelt
