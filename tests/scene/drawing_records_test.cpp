// Ids, records, the index and the consistency check of the drawing.
#include <gtest/gtest.h>

#include <limits>

#include "scene/drawing.h"

using namespace zelt::draw;

namespace {

std::uint32_t pt(Drawing& d, double x, double y = 0, double z = 0, const char* layer = nullptr)
{
    return d.createPoint({x, y, z}, layer);
}

}  // namespace

TEST(DrawingIds, OneCounterForAllStoresUsedUpOnRejection)
{
    Drawing d;
    const std::uint32_t a = pt(d, 0);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(d.addDef("x"), 2u);
    const std::uint32_t b = pt(d, 1);
    EXPECT_EQ(b, 3u);
    // A rejected arc still uses its id; a rejected line is refused before a record is made.
    const std::uint32_t before = d.nextId;
    EXPECT_EQ(d.addArc(a, a, b), 0u);
    EXPECT_EQ(d.nextId, before + 1);
    EXPECT_EQ(d.addLine(a, a), 0u);
    EXPECT_EQ(d.nextId, before + 1);
}

TEST(DrawingIds, ClearKeepsCounterAndRebuildNeverLowersIt)
{
    Drawing d;
    for (int i = 0; i < 5; ++i) d.createPoint({double(i), 0, 0}, nullptr, nullptr, 3);
    const std::uint32_t next = d.nextId;
    d.clear();
    EXPECT_TRUE(d.points.empty());
    EXPECT_EQ(d.rebuildIndex(), next);
    EXPECT_GE(pt(d, 0), next);
    Drawing empty;
    EXPECT_EQ(empty.rebuildIndex(), 1u);
}

TEST(DrawingIds, CounterNearTheTopNeverWrapsToZeroOrRepeats)
{
    Drawing d;
    DrawPoint p;
    p.id = 0xFFFFFFFEu;
    p.f = 3;
    d.points.push_back(p);
    EXPECT_EQ(d.rebuildIndex(), 0xFFFFFFFFu);
    EXPECT_TRUE(d.check());
    EXPECT_TRUE(d.idsNeedRenumbering());
    // The last value would wrap the counter: creation fails instead of handing out 0 or a used id.
    EXPECT_EQ(pt(d, 1), 0u);
    EXPECT_EQ(d.weldPoint({5, 5, 5}, 0.001), 0u);
    EXPECT_EQ(d.nextId, 0xFFFFFFFFu);
    EXPECT_EQ(d.points.size(), 1u);

    // An id at the very top: the counter cannot rise above it, so the check refuses the drawing.
    d.points[0].id = 0xFFFFFFFFu;
    d.rebuildIndex();
    std::string msg;
    EXPECT_FALSE(d.check(&msg));
    EXPECT_EQ(msg, "point id past nextId");
}

TEST(DrawingIds, RenumberRewritesEveryReference)
{
    Drawing d;
    d.nextId = 0xF0000000u;
    Object o;
    o.id = d.takeId();
    d.addObjectRecord(o);
    d.openObject = o.id;
    const std::uint32_t a = pt(d, 0), b = pt(d, 1);
    const std::uint32_t line = d.addLine(a, b, "L");
    d.openObject = 0;
    d.hiddenIds.insert(line);
    d.selectedObject = o.id;
    ASSERT_TRUE(d.check());
    ASSERT_TRUE(d.idsNeedRenumbering());
    d.renumberIds();
    EXPECT_FALSE(d.idsNeedRenumbering());
    EXPECT_TRUE(d.check());
    EXPECT_EQ(d.nextId, 5u);
    const Entity& e = d.entities[0];
    EXPECT_EQ(e.ob, d.objects[0].id);
    EXPECT_EQ(d.selectedObject, d.objects[0].id);
    EXPECT_EQ(e.pts, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(d.hiddenIds.count(e.id));
}

TEST(DrawingRecords, NamesAndCutLayers)
{
    EXPECT_STREQ(entityKindName(2), "Circle (3 points)");
    EXPECT_STREQ(entityKindName(12), "?");
    EXPECT_STREQ(entityKindName(-1), "?");
    EXPECT_STREQ(lineTypeName(3), "Dash-dot");
    EXPECT_STREQ(lineTypeName(7), "Solid");
    Drawing d;
    const std::string longName(40, 'x');
    const std::uint32_t a = pt(d, 0, 0, 0, longName.c_str());
    EXPECT_EQ(std::string(d.findPoint(a)->li), std::string(31, 'x'));
}

TEST(DrawingRecords, CopyIsIndependent)
{
    Drawing d;
    const std::uint32_t a = pt(d, 0), b = pt(d, 1);
    d.addLine(a, b);
    Drawing copy = d;
    copy.findPoint(a)->p.x = 9;
    EXPECT_EQ(d.findPoint(a)->p.x, 0.0);
    EXPECT_TRUE(copy.check());
    EXPECT_EQ(copy.findPoint(a), &copy.points[0]);
}

// One row per fault the check must name, with the exact text.
TEST(DrawingCheck, MessagesNameTheFirstFault)
{
    struct Case {
        const char* what;
        void (*damage)(Drawing&);
        const char* message;
    };
    const Case cases[] = {
        {"zero point id", [](Drawing& d) { d.points[0].id = 0; d.rebuildIndex(); }, "duplicate or zero point id 0"},
        {"point id past counter", [](Drawing& d) { d.nextId = 2; }, "point id past nextId"},
        {"stale point index", [](Drawing& d) { d.pointIndex.erase(d.points[1].id); }, "point index stale"},
        {"id shared across stores",
         [](Drawing& d) { d.entities[0].id = d.points[0].id; d.rebuildIndex(); }, "duplicate or zero entity id 1"},
        {"missing point", [](Drawing& d) { d.entities[0].pts[1] = 999; d.nextId = 1000; }, "bad Line 3"},
        {"missing object", [](Drawing& d) { d.entities[0].ob = 77; d.nextId = 100; }, "entity 3 in a missing object"},
        {"point in missing object", [](Drawing& d) { d.points[1].ob = 77; d.nextId = 100; }, "point 2 in a missing object"},
        {"orphan", [](Drawing& d) { d.entities.clear(); d.rebuildIndex(); }, "orphan point 1"},
        {"non-finite position",
         [](Drawing& d) { d.points[0].p.y = std::numeric_limits<double>::quiet_NaN(); },
         "point 1 has a non-finite position"},
        {"bad object id", [](Drawing& d) {
             Object o; o.id = 3; d.addObjectRecord(o); }, "duplicate or zero object id 3"},
    };
    for (const Case& c : cases) {
        Drawing d;
        const std::uint32_t a = pt(d, 0), b = pt(d, 1);
        ASSERT_EQ(d.addLine(a, b), 3u);
        ASSERT_TRUE(d.check()) << c.what;
        c.damage(d);
        std::string msg;
        EXPECT_FALSE(d.check(&msg)) << c.what;
        EXPECT_EQ(msg, c.message) << c.what;
        const auto problems = d.checkProblems();
        ASSERT_FALSE(problems.empty()) << c.what;
        EXPECT_EQ(problems.front().message, c.message) << c.what;
    }
}

TEST(DrawingCheck, ProblemsListEveryBadRecord)
{
    Drawing d;
    const std::uint32_t a = pt(d, 0), b = pt(d, 1), c = pt(d, 2);
    const std::uint32_t l1 = d.addLine(a, b), l2 = d.addLine(b, c);
    d.findEntity(l1)->pts[0] = 500;
    d.findEntity(l2)->pts[1] = 501;
    d.nextId = 600;
    const auto problems = d.checkProblems();
    // Both lines, then the two points they no longer use.
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].id, l1);
    EXPECT_EQ(problems[1].id, l2);
    EXPECT_EQ(problems[1].message, "bad Line " + std::to_string(l2));
    EXPECT_EQ(problems[2].message, "orphan point " + std::to_string(a));
    EXPECT_EQ(problems[3].message, "orphan point " + std::to_string(c));
}

TEST(DrawingIntegrity, DropUnusedPointsKeepsFlaggedPoints)
{
    Drawing d;
    const std::uint32_t keep = d.createPoint({0, 0, 0}, nullptr, nullptr, 10);
    const std::uint32_t standalone = d.createPoint({1, 0, 0}, nullptr, nullptr, 3);
    const std::uint32_t loose = pt(d, 2);
    d.dropUnusedPoints();
    EXPECT_TRUE(d.findPoint(keep));
    EXPECT_TRUE(d.findPoint(standalone));
    EXPECT_FALSE(d.findPoint(loose));
    EXPECT_TRUE(d.check());
}

TEST(DrawingIntegrity, FixPointLayersSplitsSharedPoints)
{
    // Point on C shared by a line on A and a later line on B: it moves to A, a copy on B serves the second.
    {
        Drawing d;
        const std::uint32_t p = pt(d, 0, 0, 0, "C"), q = pt(d, 1, 0, 0, "C"), r = pt(d, 0, 1, 0, "C");
        const std::uint32_t la = d.addLine(p, q, "A"), lb = d.addLine(p, r, "B");
        EXPECT_EQ(d.fixPointLayers(), 1u);
        EXPECT_STREQ(d.findPoint(p)->li, "A");
        const std::uint32_t copy = d.findEntity(lb)->pts[0];
        EXPECT_NE(copy, p);
        EXPECT_STREQ(d.findPoint(copy)->li, "B");
        EXPECT_EQ(d.findPoint(copy)->p, d.findPoint(p)->p);
        EXPECT_EQ(d.findEntity(la)->pts[0], p);
        EXPECT_TRUE(d.check());
    }
    // Had the point been on B, it stays there and the copy is on A.
    {
        Drawing d;
        const std::uint32_t p = pt(d, 0, 0, 0, "B"), q = pt(d, 1, 0, 0), r = pt(d, 0, 1, 0);
        const std::uint32_t la = d.addLine(p, q, "A");
        d.addLine(p, r, "B");
        EXPECT_EQ(d.fixPointLayers(), 1u);
        EXPECT_STREQ(d.findPoint(p)->li, "B");
        EXPECT_STREQ(d.findPoint(d.findEntity(la)->pts[0])->li, "A");
    }
    // A standalone Point on P used by a line on A keeps P and its flag; the line gets a plain copy on A.
    {
        Drawing d;
        const std::uint32_t p = d.createPoint({0, 0, 0}, "P", nullptr, 3), q = pt(d, 1, 0, 0);
        const std::uint32_t la = d.addLine(p, q, "A");
        EXPECT_EQ(d.fixPointLayers(), 1u);
        EXPECT_STREQ(d.findPoint(p)->li, "P");
        EXPECT_EQ(d.findPoint(p)->f & kPointStandalone, kPointStandalone);
        const DrawPoint* copy = d.findPoint(d.findEntity(la)->pts[0]);
        EXPECT_STREQ(copy->li, "A");
        EXPECT_EQ(copy->f & kPointStandalone, 0);
        EXPECT_TRUE(d.check());
    }
    // Fast path: every point simply follows its one layer.
    {
        Drawing d;
        const std::uint32_t p = pt(d, 0, 0, 0, "X"), q = pt(d, 1, 0, 0, "Y");
        d.addLine(p, q, "A");
        EXPECT_EQ(d.fixPointLayers(), 0u);
        EXPECT_STREQ(d.findPoint(p)->li, "A");
        EXPECT_STREQ(d.findPoint(q)->li, "A");
    }
}

// The repair of one logged edit looks at the edit's entities alone: where it takes the edit on, the drawing is the
// one the whole repair makes; where the whole drawing is needed it refuses and changes nothing.
TEST(DrawingIntegrity, TheRepairOfALoggedEditIsTheWholeRepairOrNone)
{
    struct Case {
        const char* edit;
        void (*change)(Drawing&);
        bool takenOn;
    };
    const Case cases[] = {
        {"a line on new points", [](Drawing& d) { d.addLine(pt(d, 5, 5, 0, "Q"), pt(d, 6, 5, 0, "Q"), "A"); }, true},
        {"a line from an old point of its layer",
         [](Drawing& d) { d.addLine(d.points[0].id, pt(d, 6, 5, 0, "Q"), "A"); }, true},
        {"a line from an old point of another layer",
         [](Drawing& d) { d.addLine(d.points[0].id, pt(d, 6, 5, 0), "B"); }, false},
        {"two new lines on two layers sharing a new point",
         [](Drawing& d) {
             const std::uint32_t shared = pt(d, 5, 5);
             d.addLine(shared, pt(d, 6, 5), "A");
             d.addLine(shared, pt(d, 7, 5), "B");
         },
         false},
        {"a new Point kept on its own layer under a line",
         [](Drawing& d) { d.addLine(d.createPoint({5, 5, 0}, "P", nullptr, kPointStandalone), pt(d, 6, 5), "A"); },
         false},
        {"an old line moved to another layer",
         [](Drawing& d) { setFixedText(d.findEntity(d.entities[0].id)->li, "B"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        Drawing before;
        before.addLine(pt(before, 0), pt(before, 1), "A");
        before.addLine(pt(before, 0, 1), pt(before, 1, 1), "B");
        ASSERT_EQ(before.fixPointLayers(), 0u);
        Drawing logged = before;
        logged.editLog.start(logged.points.size(), logged.entities.size(), logged.nextId);
        c.change(logged);
        Drawing whole = logged;
        const Drawing unrepaired = logged;
        whole.fixPointLayers();
        ASSERT_EQ(logged.fixPointLayersOfEdit(), c.takenOn);
        const Drawing& expected = c.takenOn ? whole : unrepaired;
        ASSERT_EQ(logged.points.size(), expected.points.size());
        for (std::size_t i = 0; i < logged.points.size(); ++i) EXPECT_STREQ(logged.points[i].li, expected.points[i].li) << i;
        EXPECT_EQ(logged.nextId, expected.nextId);
    }
}
