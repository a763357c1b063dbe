#include "scene/drawing_delta.h"
#include "scene/drawing_put_back.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using zelt::draw::Drawing;
using zelt::draw::DrawingDelta;

Drawing rowOfLines()
{
    Drawing d;
    for (int i = 0; i < 5; ++i) d.addLine(d.createPoint({double(i), 0, 0}), d.createPoint({double(i) + 1, 0, 0}));
    return d;
}

void expectSameDrawing(const Drawing& a, const Drawing& b)
{
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) EXPECT_TRUE(zelt::draw::sameRecord(a.points[i], b.points[i])) << i;
    for (std::size_t i = 0; i < a.entities.size(); ++i)
        EXPECT_TRUE(zelt::draw::sameRecord(a.entities[i], b.entities[i])) << i;
    EXPECT_EQ(a.nextId, b.nextId);
}

// Whether every entity outside the changed run is drawn from what it was, both ways of an edit, and that the
// delta takes the drawing there and back.
TEST(DrawingDelta, OtherEntitiesAreKeptOnlyWhenNoPointTheyMayNameGoesOrChanges)
{
    struct Case {
        const char* edit;
        std::function<void(Drawing&)> change;
        bool keptForward, keptBack;
    };
    const Case cases[] = {
        {"a line added", [](Drawing& d) { d.addLine(d.createPoint({9, 9, 0}), d.createPoint({9, 8, 0})); }, true, true},
        {"a line welded to an old point",
         [](Drawing& d) { d.addLine(d.points.back().id, d.createPoint({9, 8, 0})); }, true, true},
        {"the last line taken away with its points",
         [](Drawing& d) {
             d.removeEntities({d.entities.back().id});
             d.dropUnusedPoints();
         },
         false, true},
        {"a point moved", [](Drawing& d) { d.points[3].p.y = 2.0; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const Drawing before = rowOfLines();
        Drawing after = before;
        c.change(after);
        const DrawingDelta forward = DrawingDelta::between(before, after);
        EXPECT_EQ(forward.keepsOtherEntities(), c.keptForward);
        EXPECT_EQ(forward.reversed().keepsOtherEntities(), c.keptBack);
        Drawing d = before;
        ASSERT_TRUE(forward.apply(d, true));
        expectSameDrawing(d, after);
        ASSERT_TRUE(forward.reversed().apply(d, true));
        expectSameDrawing(d, before);
    }
}

// An edit written through the drawing's creating and find methods with its log running (and repaired as the
// transaction repairs it) gives the delta that comparing the two drawings finds, and that delta takes the drawing
// there and back. A store written wholesale is compared instead.
TEST(DrawingDelta, ALoggedEditGivesTheComparedDelta)
{
    struct Case {
        const char* edit;
        std::function<void(Drawing&)> change;
        bool pointsLogged, entitiesLogged;
    };
    const Case cases[] = {
        {"a line added", [](Drawing& d) { d.addLine(d.createPoint({9, 9, 0}), d.createPoint({9, 8, 0})); }, true, true},
        {"a line welded to an old point",
         [](Drawing& d) { d.addLine(d.weldPoint({3.0002, 0, 0}, 0.001), d.weldPoint({3, 4, 0}, 0.001)); }, true, true},
        {"a point moved", [](Drawing& d) { d.findPoint(d.points[4].id)->p.y = 2.0; }, true, true},
        {"a line's colour changed and a circle added and sized",
         [](Drawing& d) {
             d.findEntity(d.entities[2].id)->rgba = {1, 2, 3, 4};
             const std::uint32_t c = d.addCircle(d.createPoint({7, 7, 0}), 1.0, {0, 0, 1});
             d.findEntity(c)->r = 2.0;
         },
         true, true},
        {"a line put on another layer",
         [](Drawing& d) { zelt::draw::setFixedText(d.findEntity(d.entities[2].id)->li, "B"); }, false, true},
        {"a line taken away", [](Drawing& d) { d.removeEntities({d.entities[1].id}); }, false, false},
        {"nothing", [](Drawing&) {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const Drawing before = rowOfLines();
        Drawing after = before;
        after.editLog.start(after.points.size(), after.entities.size(), after.nextId);
        c.change(after);
        if (!after.fixPointLayersOfEdit()) after.fixPointLayers();
        EXPECT_EQ(after.editLog.points().known, c.pointsLogged);
        EXPECT_EQ(after.editLog.entities().known, c.entitiesLogged);
        const DrawingDelta logged = DrawingDelta::between(before, after, &after.editLog);
        const DrawingDelta compared = DrawingDelta::between(before, after);
        EXPECT_EQ(logged.pointsAt(), compared.pointsAt());
        EXPECT_EQ(logged.pointsTo(), compared.pointsTo());
        EXPECT_EQ(logged.entitiesAt(), compared.entitiesAt());
        EXPECT_EQ(logged.entitiesFrom(), compared.entitiesFrom());
        EXPECT_EQ(logged.entitiesTo(), compared.entitiesTo());
        EXPECT_EQ(logged.bytes(), compared.bytes());
        EXPECT_EQ(logged.empty(), compared.empty());
        Drawing d = before;
        ASSERT_TRUE(logged.apply(d, true));
        expectSameDrawing(d, after);
        ASSERT_TRUE(logged.apply(d, false));
        expectSameDrawing(d, before);
    }
}

// A copy of a drawing carries no running log: writes into the copy are not noted as the original's.
TEST(DrawingDelta, ACopyOfALoggedDrawingIsNotLogged)
{
    Drawing d = rowOfLines();
    d.editLog.start(d.points.size(), d.entities.size(), d.nextId);
    Drawing copy = d;
    EXPECT_FALSE(copy.editLog.running());
    copy = d;
    EXPECT_FALSE(copy.editLog.running());
    EXPECT_TRUE(d.editLog.running());
}

// Moving a drawing across to another gives the delta that comparing them gives, leaves the drawing equal to the
// other with every id found where it now is, and the delta takes it back and forth again.
TEST(DrawingDelta, MovingADrawingAcrossGivesTheComparedDelta)
{
    struct Case {
        const char* edit;
        std::function<void(Drawing&)> change;
    };
    const Case cases[] = {
        {"nothing", [](Drawing&) {}},
        {"a line added", [](Drawing& d) { d.addLine(d.createPoint({9, 9, 0}), d.createPoint({9, 8, 0})); }},
        {"the first line taken away",
         [](Drawing& d) {
             d.removeEntities({d.entities.front().id});
             d.dropUnusedPoints();
         }},
        {"a point moved", [](Drawing& d) { d.points[3].p.y = 2.0; }},
        {"every line made again",
         [](Drawing& d) {
             d.clear();
             for (int i = 0; i < 7; ++i) d.addLine(d.createPoint({double(i), 1, 0}), d.createPoint({double(i), 2, 0}));
         }},
        {"every line made again with ids far apart",
         [](Drawing& d) {
             d.clear();
             for (int i = 0; i < 7; ++i) {
                 d.nextId += 5000;
                 d.addLine(d.createPoint({double(i), 1, 0}), d.createPoint({double(i), 2, 0}));
             }
         }},
        {"an object made and a line hidden",
         [](Drawing& d) {
             d.createObject({d.entities[1].id, d.entities[2].id}, {}, "Box", {0, 0, 0});
             d.hiddenIds.insert(d.entities[0].id);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const Drawing before = rowOfLines();
        Drawing after = before;
        c.change(after);
        const DrawingDelta compared = DrawingDelta::between(before, after);
        Drawing d = before;
        const DrawingDelta moved = DrawingDelta::moveAcross(d, after);
        expectSameDrawing(d, after);
        EXPECT_TRUE(DrawingDelta::between(d, after).empty());
        EXPECT_TRUE(d.check());
        for (const auto& e : after.entities) EXPECT_NE(d.findEntity(e.id), nullptr) << e.id;
        for (const auto& p : after.points) EXPECT_NE(d.findPoint(p.id), nullptr) << p.id;
        for (const auto& o : after.objects) EXPECT_NE(d.findObject(o.id), nullptr) << o.id;
        EXPECT_EQ(moved.entitiesAt(), compared.entitiesAt());
        EXPECT_EQ(moved.entitiesFrom(), compared.entitiesFrom());
        EXPECT_EQ(moved.entitiesTo(), compared.entitiesTo());
        EXPECT_EQ(moved.pointsAt(), compared.pointsAt());
        EXPECT_EQ(moved.pointsTo(), compared.pointsTo());
        EXPECT_EQ(moved.bytes(), compared.bytes());
        EXPECT_EQ(moved.empty(), compared.empty());
        ASSERT_TRUE(moved.apply(d, false));
        EXPECT_TRUE(DrawingDelta::between(d, before).empty());
        ASSERT_TRUE(moved.apply(d, true));
        EXPECT_TRUE(DrawingDelta::between(d, after).empty());

        // The compared delta applied with the records the drawing gives up moved out of it: the drawing becomes
        // the other, and the delta is the compared one without its after records; a drawing it does not fit is
        // left as it was.
        Drawing taken = before;
        const std::optional<DrawingDelta> leaving = compared.applyLeavingAfterRecords(taken);
        ASSERT_TRUE(leaving);
        expectSameDrawing(taken, after);
        EXPECT_TRUE(taken.check());
        for (const auto& e : after.entities) EXPECT_NE(taken.findEntity(e.id), nullptr) << e.id;
        const DrawingDelta copied = compared.withoutAfterRecords();
        EXPECT_FALSE(leaving->keepsAfterRecords());
        EXPECT_EQ(leaving->entitiesAt(), copied.entitiesAt());
        EXPECT_EQ(leaving->entitiesFrom(), copied.entitiesFrom());
        EXPECT_EQ(leaving->entitiesTo(), copied.entitiesTo());
        EXPECT_EQ(leaving->pointsTo(), copied.pointsTo());
        EXPECT_EQ(leaving->bytes(), copied.bytes());
        EXPECT_FALSE(leaving->applyLeavingAfterRecords(taken)) << "a delta that left its after records goes back only";
        ASSERT_TRUE(leaving->apply(taken, false));
        EXPECT_TRUE(DrawingDelta::between(taken, before).empty());
        Drawing probe = after;
        const bool fitsAfter = compared.apply(probe, true);
        Drawing elsewhere = after;
        EXPECT_EQ(compared.applyLeavingAfterRecords(elsewhere).has_value(), fitsAfter);
        if (!fitsAfter) {
            EXPECT_TRUE(DrawingDelta::between(elsewhere, after).empty()) << "left as it was";
        }

        // A step that leaves the records it made to the drawing it moved holds the same run from before, and only
        // goes back.
        Drawing left = before;
        const DrawingDelta movedLeft = DrawingDelta::moveAcross(left, after, zelt::draw::AfterRecords::Left);
        const DrawingDelta comparedLeft = DrawingDelta::between(before, after, nullptr, zelt::draw::AfterRecords::Left);
        expectSameDrawing(left, after);
        EXPECT_TRUE(left.check());
        EXPECT_EQ(movedLeft.entitiesAt(), comparedLeft.entitiesAt());
        EXPECT_EQ(movedLeft.entitiesFrom(), comparedLeft.entitiesFrom());
        EXPECT_EQ(movedLeft.pointsAt(), comparedLeft.pointsAt());
        EXPECT_EQ(movedLeft.bytes(), comparedLeft.bytes());
        EXPECT_FALSE(movedLeft.apply(left, true));
        ASSERT_TRUE(movedLeft.apply(left, false));
        EXPECT_TRUE(DrawingDelta::between(left, before).empty());
    }
}

// A drawing every record of which is made again, each store large enough to be copied across in parts: the
// drawing becomes the other exactly, every record is found by its id, and the delta takes it back and forth.
TEST(DrawingDelta, MovingALargeDrawingWhoseRecordsAllChangeGivesTheOtherExactly)
{
    const std::size_t lines = (std::size_t(32) << 20) / sizeof(zelt::draw::Entity) + 1;
    const auto lineRows = [&](double z) {
        Drawing d;
        d.entities.reserve(lines);
        for (std::size_t i = 0; i < lines; ++i)
            d.addLine(d.createPoint({double(i % 1000), double(i / 1000), z}), d.createPoint({double(i % 1000), double(i / 1000) + 0.5, z}));
        d.entities.shrink_to_fit();
        d.points.shrink_to_fit();
        return d;
    };
    const Drawing before = lineRows(0);
    Drawing after = before;
    after.clear();
    for (std::size_t i = 0; i < lines; ++i)
        after.addLine(after.createPoint({double(i % 1000), double(i / 1000), 1}), after.createPoint({double(i % 1000), double(i / 1000) + 0.5, 1}));
    for (const auto kept : {zelt::draw::AfterRecords::Kept, zelt::draw::AfterRecords::Left}) {
        SCOPED_TRACE(kept == zelt::draw::AfterRecords::Kept ? "after records kept" : "after records left");
        Drawing d = before;
        const DrawingDelta moved = DrawingDelta::moveAcross(d, after, kept);
        EXPECT_EQ(moved.entitiesAt(), 0u);
        EXPECT_EQ(moved.entitiesFrom(), before.entities.size());
        expectSameDrawing(d, after);
        EXPECT_TRUE(d.check());
        for (const auto& e : after.entities) ASSERT_NE(d.findEntity(e.id), nullptr) << e.id;
        for (const auto& p : after.points) ASSERT_NE(d.findPoint(p.id), nullptr) << p.id;
        ASSERT_TRUE(moved.apply(d, false));
        expectSameDrawing(d, before);
        for (const auto& e : before.entities) ASSERT_NE(d.findEntity(e.id), nullptr) << e.id;
        if (kept == zelt::draw::AfterRecords::Left) continue;
        ASSERT_TRUE(moved.apply(d, true));
        expectSameDrawing(d, after);
    }
}

}  // namespace
