// Shapes from tool positions, welded within 1 mm.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/drawing.h"

using namespace zelt::draw;

TEST(ShapesFromPositions, ByKind)
{
    struct Case {
        const char* what;
        int kind;
        std::vector<glm::dvec3> pos;
        int result;
        std::size_t entities, points;
    };
    const Case cases[] = {
        {"line", ShapeLine, {{0, 0, 0}, {1, 0, 0}}, 1, 1, 2},
        {"line from taps 0.5 mm apart", ShapeLine, {{0, 0, 0}, {0.0005, 0, 0}}, 0, 0, 0},
        {"line from one tap", ShapeLine, {{0, 0, 0}}, 0, 0, 0},
        {"rectangle", ShapeRectangle, {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}}, 1, 1, 4},
        {"flat rectangle", ShapeRectangle, {{0, 0, 0}, {0, 0, 0}, {3, 1, 0}}, 0, 0, 0},
        {"circle 3P", ShapeCircle3P, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, 1, 1, 3},
        {"circle centre radius", ShapeCircleCentreRadius, {{0, 0, 0}, {2, 0, 0}}, 1, 1, 1},
        {"circle of radius 0", ShapeCircleCentreRadius, {{0, 0, 0}, {0, 0, 0}}, 0, 0, 0},
        {"arc", ShapeArc, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, 1, 1, 3},
        {"circle 3P through collinear points", ShapeCircle3P, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 0, 0},
        {"arc with two points together", ShapeArc, {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}}, 0, 0, 0},
        {"polyline closing on itself", ShapePolyline, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.0005, 0, 0}}, 1, 1, 3},
        {"polyline with close taps", ShapePolyline, {{0, 0, 0}, {0.0005, 0, 0}, {1, 0, 0}}, 1, 1, 2},
        {"spline of one point", ShapeSpline, {{0, 0, 0}, {0.0002, 0, 0}}, 0, 0, 0},
        {"point", ShapePoint, {{3, 3, 3}}, 1, 0, 1},
        {"not a number", ShapeLine, {{0, 0, 0}, {NAN, 0, 0}}, 0, 0, 0},
        {"kind 5", 5, {{0, 0, 0}, {1, 0, 0}}, -1, 0, 0},
        {"kind 8", 8, {{0, 0, 0}}, -1, 0, 0},
        {"kind 9", 9, {{0, 0, 0}}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Drawing d;
        EXPECT_EQ(addShapeFromPositions(d, c.kind, c.pos, {0, 0, 1}, "L", nullptr), c.result) << c.what;
        EXPECT_EQ(d.entities.size(), c.entities) << c.what;
        EXPECT_EQ(d.points.size(), c.points) << c.what;
        std::string msg;
        EXPECT_TRUE(d.check(&msg)) << c.what << ": " << msg;
    }
}

TEST(ShapesFromPositions, ClosingPolylineAndRectangleCorners)
{
    Drawing d;
    ASSERT_EQ(addShapeFromPositions(d, ShapePolyline, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.0005, 0, 0}}, {0, 0, 1},
                                    nullptr, nullptr),
              1);
    EXPECT_TRUE(d.entities[0].f & kEntityClosed);
    EXPECT_EQ(d.entities[0].pts.size(), 3u);

    Drawing r;
    ASSERT_EQ(addShapeFromPositions(r, ShapeRectangle, {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}}, {0, 0, 1}, nullptr, nullptr),
              1);
    const Entity& e = r.entities[0];
    EXPECT_EQ(r.findPoint(e.pts[2])->p, glm::dvec3(2, 1, 0));
    EXPECT_EQ(r.findPoint(e.pts[3])->p, glm::dvec3(0, 1, 0));
}

TEST(ShapesFromPositions, PointToolMarksAnExistingPoint)
{
    Drawing d;
    const std::uint32_t p = d.createPoint({1, 1, 1}, "L");
    d.addLine(p, d.createPoint({2, 2, 2}, "L"));
    const std::size_t before = d.points.size();
    EXPECT_EQ(addShapeFromPositions(d, ShapePoint, {{1.0004, 1, 1}}, {0, 0, 1}, "L", nullptr), 1);
    EXPECT_EQ(d.points.size(), before);
    EXPECT_TRUE(d.findPoint(p)->f & kPointStandalone);
    EXPECT_STREQ(d.findPoint(p)->nm, "P1");
}
