#include <gtest/gtest.h>
#include "scene/vr_shared.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "cad/dxf_export_data.h"
#include "cad/dxf_placement.h"
#include "scene/object_frame.h"

namespace zelt {
namespace {

using draw::Drawing;

// Adds an object record (and, when named, a definition it instances) directly to the drawing.
std::uint32_t addObject(Drawing& d, const char* defName, glm::dvec3 pivot, glm::dvec3 rot, glm::dvec3 scale,
                        bool withDef = true)
{
    draw::Object o;
    o.id = d.takeId();
    draw::setFixedText(o.nm, defName);
    o.pv = pivot;
    o.rt = rot;
    o.sc = scale;
    if (withDef) {
        o.df = d.addDef(defName);
        draw::setFixedText(d.findDef(o.df)->nm, defName);  // keep an empty name empty
    }
    d.addObjectRecord(o);
    return o.id;
}

void moveIntoObject(Drawing& d, std::uint32_t entity, std::uint32_t object)
{
    draw::Entity* e = d.findEntity(entity);
    e->ob = object;
    for (std::uint32_t p : e->pts) d.findPoint(p)->ob = object;
}

TEST(DxfAssemble, EmptyDrawing)
{
    VrShared shared;
    std::size_t count = 99;
    DxfExportData d = assembleDrawingDxf(shared, true, 0.25, &count);
    EXPECT_TRUE(d.lines.empty() && d.circles.empty() && d.polylines.empty() && d.texts.empty() && d.points.empty() &&
                d.faces.empty() && d.blocks.empty() && d.inserts.empty());
    ASSERT_FALSE(d.layers.empty());
    EXPECT_STREQ(d.layers[0].name, "0");
    EXPECT_EQ(count, 0u);
}

TEST(DxfAssemble, BlockNamesAreSanitisedAndMadeUnique)
{
    VrShared shared;
    Drawing& d = shared.drawing;
    for (const char* name : {"A B", "A_B", "", ""}) {
        std::uint32_t o = addObject(d, name, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
        std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0});
        moveIntoObject(d, d.addLine(a, b), o);
    }
    DxfExportData x = assembleDrawingDxf(shared, false, 0.25);
    ASSERT_EQ(x.blocks.size(), 4u);
    std::vector<std::string> names, inserted;
    for (const DxfBlock& b : x.blocks) names.push_back(b.name);
    for (const DxfInsert& i : x.inserts) inserted.push_back(i.block);
    EXPECT_EQ(names, (std::vector<std::string>{"A_B", "A_B_2", "OBJECT", "OBJECT_2"}));
    EXPECT_EQ(inserted, names);
}

TEST(DxfAssemble, ObjectsBecomeInsertsOrExplodedGeometry)
{
    VrShared shared;
    Drawing& d = shared.drawing;
    // A rotated object of uniform scale 2 holding a line: one INSERT, the line in local coordinates.
    std::uint32_t turned = addObject(d, "T", {10, 0, 0}, {0, 0, 90}, {2, 2, 2});
    std::uint32_t a = d.createPoint({10, 0, 0}), b = d.createPoint({10, 2, 0});
    moveIntoObject(d, d.addLine(a, b), turned);
    // The same with scale 1, 2, 1 and an arc: exploded at top level, the arc still an arc.
    std::uint32_t squashed = addObject(d, "S", {0, 0, 0}, {0, 0, 0}, {1, 2, 1});
    std::uint32_t p0 = d.createPoint({1, 0, 0}), p1 = d.createPoint({0, 1, 0}), p2 = d.createPoint({-1, 0, 0});
    moveIntoObject(d, d.addArc(p0, p1, p2), squashed);
    // An object without a definition has no block: exploded, never an INSERT of a stray name.
    std::uint32_t loose = addObject(d, "L", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false);
    std::uint32_t q0 = d.createPoint({5, 5, 0}), q1 = d.createPoint({6, 5, 0});
    moveIntoObject(d, d.addLine(q0, q1), loose);

    DxfExportData x = assembleDrawingDxf(shared, false, 0.25);
    ASSERT_EQ(x.inserts.size(), 1u);
    const DxfInsert& ins = x.inserts[0];
    EXPECT_EQ(ins.block, "T");
    EXPECT_NEAR(ins.scale.x, 2, 1e-12);
    EXPECT_NEAR(ins.scale.y, 2, 1e-12);
    EXPECT_NEAR(ins.scale.z, 2, 1e-12);
    EXPECT_NEAR(ins.axes[1][0], 1, 1e-12);  // X axis along +y
    ASSERT_EQ(x.blocks.size(), 2u);
    ASSERT_EQ(x.blocks[0].lines.size(), 1u);
    EXPECT_NEAR(glm::length(x.blocks[0].lines[0].a - glm::dvec3(0, 0, 0)), 0, 1e-12);
    EXPECT_NEAR(glm::length(x.blocks[0].lines[0].b - glm::dvec3(1, 0, 0)), 0, 1e-12);
    ASSERT_EQ(x.circles.size(), 1u);
    EXPECT_TRUE(x.circles[0].isArc);
    EXPECT_NEAR(x.circles[0].startDeg, 0, 1e-9);
    EXPECT_NEAR(x.circles[0].endDeg, 180, 1e-9);
    ASSERT_EQ(x.lines.size(), 1u);
    EXPECT_EQ(x.lines[0].a, glm::dvec3(5, 5, 0));
}

TEST(DxfAssemble, ArcsSweepCounterClockwiseAndTiltedCirclesArePolylines)
{
    VrShared shared;
    Drawing& d = shared.drawing;
    // Drawn clockwise from (0, 1) over (0.7, 0.7) to (1, 0): stored from 0 to 90 degrees.
    d.addArc(d.createPoint({0, 1, 0}), d.createPoint({std::sqrt(0.5), std::sqrt(0.5), 0}), d.createPoint({1, 0, 0}));
    d.addCircle(d.createPoint({5, 5, 0}), 1.0, {std::sin(1e-4), 0, std::cos(1e-4)});
    DxfExportData x = assembleDrawingDxf(shared, false, 0.25);
    ASSERT_EQ(x.circles.size(), 1u);
    EXPECT_NEAR(x.circles[0].startDeg, 0, 1e-9);
    EXPECT_NEAR(x.circles[0].endDeg, 90, 1e-9);
    ASSERT_EQ(x.polylines.size(), 1u);
    EXPECT_EQ(x.polylines[0].points.front(), x.polylines[0].points.back());
}

TEST(DxfAssemble, SimpleDimensionWithoutOffset)
{
    VrShared shared;
    Dimension dim;
    dim.a = {1, 1, 0};
    dim.b = {0, 0, 0};
    shared.dimensions.push_back(dim);
    std::size_t count = 0;
    DxfExportData x = assembleDrawingDxf(shared, true, 0.5, &count);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(x.lines.size(), 3u);
    for (const LineRecord& l : x.lines) EXPECT_STREQ(l.layer, "DIM");
    ASSERT_EQ(x.texts.size(), 1u);
    EXPECT_NEAR(x.texts[0].rotationDeg, 45, 1e-9);  // 225 degrees folded into (-90, 90]
    EXPECT_FALSE(x.texts[0].text.empty());
}

TEST(DxfAssemble, HatchOfAFineSpacingStaysBounded)
{
    VrShared shared;
    Drawing& d = shared.drawing;
    std::vector<std::uint32_t> ids{d.createPoint({0, 0, 0}), d.createPoint({100, 0, 0}), d.createPoint({100, 100, 0}),
                                   d.createPoint({0, 100, 0})};
    std::uint32_t e = d.addPolyline(ids, true, "Plot");
    d.findEntity(e)->hp = 1;
    d.findEntity(e)->hs = 0.001f;
    DxfExportData x = assembleDrawingDxf(shared, false, 0.25);
    std::size_t hatch = 0;
    for (const LineRecord& l : x.lines) hatch += std::string(l.layer) == "Plot_HATCH";
    EXPECT_GT(hatch, 100u);
    EXPECT_LE(hatch, 2000u);
}

TEST(DxfPlacementMath, RoundTripAndDegenerateScales)
{
    DxfPlacement p;
    p.on = true;
    p.base = {1000, 2000, 30};
    p.insertion = {5, -7, 2};
    for (double rot : {0.0, 33.0, -170.0})
        for (double scale : {0.5, 1.0, 1000.0, 0.0, -1.0, double(NAN)}) {
            p.rotationDeg = rot;
            p.scale = scale;
            glm::dvec3 q{1234.5, 2345.25, 31}, out, back;
            p.apply(q, out);
            p.applyInverse(out, back);
            EXPECT_NEAR(glm::length(back - q), 0, 1e-9) << rot << " " << scale;
        }
    p.rotationDeg = 0;
    p.scale = 0;
    glm::dvec3 out;
    p.apply({1001, 2001, 31}, out);
    EXPECT_NEAR(glm::length(out - glm::dvec3(6, -6, 3)), 0, 1e-12);
}

}  // namespace
}  // namespace zelt
