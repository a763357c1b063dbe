#include "scene/dimension_association.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {

using glm::dvec3;
using zelt::Dimension;
using zelt::VrShared;

void addDimension(VrShared& vr, const Dimension& d)
{
    std::lock_guard lock(vr.dimensionsMutex);
    vr.dimensions.push_back(d);
    ++vr.dimensionRevision;
}

Dimension dimension(VrShared& vr)
{
    std::lock_guard lock(vr.dimensionsMutex);
    return vr.dimensions.at(0);
}

TEST(DimensionAssociation, AnAlignedDimensionFollowsItsPointsUntilItsGripIsDraggedOff)
{
    VrShared vr;
    std::uint32_t p0 = 0, p1 = 0;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        p0 = d.createPoint({0, 0, 0});
        p1 = d.createPoint({4, 0, 0});
        return d.addLine(p0, p1) != 0;
    });
    Dimension dim;
    dim.a = {0, 0, 0};
    dim.b = {4, 0, 0};
    dim.off = {0, 1, 0};
    addDimension(vr, dim);
    vr.refreshDimensionGeometry();
    EXPECT_EQ(dimension(vr).refs[0], std::int32_t(p0));
    EXPECT_EQ(dimension(vr).refs[1], std::int32_t(p1));

    vr.editDrawing([&](zelt::draw::Drawing& d) {
        d.findPoint(p1)->p = {4, 3, 0};
        return true;
    });
    vr.refreshDimensionGeometry();
    Dimension moved = dimension(vr);
    EXPECT_EQ(moved.b, dvec3(4, 3, 0));
    EXPECT_NEAR(glm::dot(moved.off, moved.b - moved.a), 0.0, 1e-12) << "the dimension line stays parallel";

    {  // the user drags the grip of b off its point
        std::lock_guard lock(vr.dimensionsMutex);
        vr.dimensions[0].b = {9, 9, 0};
        ++vr.dimensionRevision;
    }
    vr.refreshDimensionGeometry();
    EXPECT_EQ(dimension(vr).refs[1], 0);
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        d.findPoint(p1)->p = {5, 5, 0};
        return true;
    });
    vr.refreshDimensionGeometry();
    EXPECT_EQ(dimension(vr).b, dvec3(9, 9, 0));
}

TEST(DimensionAssociation, RadiusFollowsItsCircleAndLetsGoWhenTheCircleIsGone)
{
    VrShared vr;
    std::uint32_t circle = 0;
    vr.editDrawing([&](zelt::draw::Drawing& d) { return (circle = d.addCircle(d.createPoint({1, 1, 0}), 2.0, {0, 0, 1})) != 0; });
    Dimension dim;
    dim.kind = zelt::DimRadius;
    dim.c = {1, 1, 0};
    dim.a = {1, 3, 0};
    Dimension frozen = dim;
    frozen.flags = zelt::kDimDisassociated;
    addDimension(vr, dim);
    addDimension(vr, frozen);
    vr.refreshDimensionGeometry();
    EXPECT_EQ(dimension(vr).refs[3], std::int32_t(circle));
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        d.findEntity(circle)->r = 5.0;
        return true;
    });
    vr.refreshDimensionGeometry();
    EXPECT_NEAR(glm::length(dimension(vr).a - dvec3(1, 6, 0)), 0, 1e-12) << "same direction, new radius";
    {
        std::lock_guard lock(vr.dimensionsMutex);
        EXPECT_EQ(vr.dimensions[1].a, dvec3(1, 3, 0)) << "a disassociated dimension never moves";
    }
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        d.removeEntities({circle});
        return true;
    });
    vr.refreshDimensionGeometry();
    EXPECT_EQ(dimension(vr).refs[3], 0);
    EXPECT_NEAR(glm::length(dimension(vr).a - dvec3(1, 6, 0)), 0, 1e-12);
}

TEST(DimensionBreaks, DrawingLinesCutGapsButNotNearTheMeasuredPointsOrThroughText)
{
    VrShared vr;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        d.addLine(d.createPoint({5, -1, 0}), d.createPoint({5, 3, 0}));        // crosses the dimension line
        d.addLine(d.createPoint({-1, 0.95, 0}), d.createPoint({1, 0.95, 0}));  // crosses an extension line
        d.addLine(d.createPoint({-1, 0.05, 0}), d.createPoint({1, 0.05, 0}));  // ... 0.05 from the measured point
        return true;
    });
    Dimension dim;
    dim.a = {0, 0, 0};
    dim.b = {10, 0, 0};
    dim.off = {0, 1, 0};
    dim.flags = zelt::kDimAutoBreaks;
    dim.associatedOnce = true;
    addDimension(vr, dim);
    vr.refreshDimensionGeometry();
    Dimension got = dimension(vr);
    ASSERT_EQ(got.breaks.size(), 2u);
    zelt::DimGeometry g;
    ASSERT_TRUE(got.buildGeometry(g));
    bool gapAt5 = true;
    for (const auto& s : g.segments)
        if (s.a.y == 1.0 && s.b.y == 1.0 && std::min(s.a.x, s.b.x) < 5 && std::max(s.a.x, s.b.x) > 5) gapAt5 = false;
    EXPECT_TRUE(gapAt5);

    // Text never breaks a dimension.
    VrShared textOnly;
    textOnly.editDrawing([&](zelt::draw::Drawing& d) {
        return d.addText(zelt::draw::KindText, d.createPoint({4.5, 0.9, 0}), "WALL", 0.5, 0, {0, 0, 1}, 0, 0) != 0;
    });
    addDimension(textOnly, dim);
    textOnly.refreshDimensionGeometry();
    EXPECT_TRUE(dimension(textOnly).breaks.empty());
}

TEST(DimensionAssociation, CentreLinesFollowNearlyParallelLinesOnly)
{
    dvec3 p, q;
    ASSERT_TRUE(zelt::centreLineBetween({0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {0, 2, 0}, p, q));
    EXPECT_NEAR(p.y, 1, 1e-12);
    EXPECT_NEAR(std::min(p.x, q.x), -0.5, 1e-12);
    EXPECT_NEAR(std::max(p.x, q.x), 10.5, 1e-12);
    EXPECT_FALSE(zelt::centreLineBetween({0, 0, 0}, {10, 0, 0}, {0, 2, 0}, {10, 6, 0}, p, q)) << "22 degrees apart";
}

}  // namespace
