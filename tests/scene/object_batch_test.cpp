// Many objects in one edit: an ObjectBatch makes the same drawing as one createObject per object (names,
// members, copied shared points, local coordinates), and makes an object turned and scaled as asked as the
// placement edit would turn it afterwards. (Its cost per object is measured in bench/.)
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/object_batch.h"
#include "scene/object_frame.h"

using namespace zelt::draw;

namespace {

// Step i of an importer: a triangle of its own, and on every third step a line from the last triangle's corner
// to a loose point of the drawing (so that corner is shared with an entity outside the new object).
std::vector<std::uint32_t> triangle(Drawing& d, int i, std::uint32_t loose)
{
    const glm::dvec3 at(2.0 * i, 0, 0);
    const std::uint32_t a = d.createPoint(at), b = d.createPoint(at + glm::dvec3(1, 0, 0)),
                        c = d.createPoint(at + glm::dvec3(0, 1, 0));
    std::vector<std::uint32_t> lines = addLineChain(d, {a, b, c}, true);
    if (i % 3 == 0) d.addLine(a, loose);
    return lines;
}

void expectSame(const Drawing& a, const Drawing& b)
{
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (std::size_t i = 0; i < a.objects.size(); ++i) {
        EXPECT_STREQ(a.objects[i].nm, b.objects[i].nm);
        EXPECT_EQ(a.objects[i].id, b.objects[i].id);
        EXPECT_EQ(a.objects[i].pv, b.objects[i].pv);
    }
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].id, b.points[i].id);
        EXPECT_EQ(a.points[i].ob, b.points[i].ob);
        EXPECT_EQ(a.points[i].p, b.points[i].p);
        EXPECT_LT(glm::distance(a.points[i].lc, b.points[i].lc), 1e-12);
    }
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (std::size_t i = 0; i < a.entities.size(); ++i) {
        EXPECT_EQ(a.entities[i].ob, b.entities[i].ob);
        EXPECT_EQ(a.entities[i].pts, b.entities[i].pts);
    }
}

}  // namespace

TEST(ObjectBatch, MakesWhatOneCreateObjectPerObjectMakes)
{
    Drawing one, many;
    for (Drawing* d : {&one, &many}) {
        Object taken;
        taken.id = d->takeId();
        setFixedText(taken.nm, "Mesh 2");
        d->addObjectRecord(taken);
    }
    const std::uint32_t looseOne = one.createPoint({-5, -5, 0}), looseMany = many.createPoint({-5, -5, 0});
    ObjectBatch batch(many);
    const char* const names[] = {"Mesh", "Mesh", "Mesh", "", "Mesh 2", "Door 7"};
    for (int i = 0; i < 12; ++i) {
        const char* name = names[i % 6];
        const glm::dvec3 pivot(2.0 * i, 0, 0);
        const std::uint32_t a = one.createObject(triangle(one, i, looseOne), {}, name, pivot);
        std::string error;
        const std::uint32_t b = batch.create(triangle(many, i, looseMany), {}, name, pivot, &error);
        ASSERT_NE(b, 0u) << error;
        EXPECT_EQ(a, b);
    }
    expectSame(one, many);
    std::string fault;
    EXPECT_TRUE(many.check(&fault)) << fault;
    EXPECT_STREQ(many.objects[2].nm, "Mesh 3") << "the taken \"Mesh 2\" is passed over";
    EXPECT_EQ(batch.uniqueName("Mesh"), one.uniqueObjectName("Mesh"));
    EXPECT_NE(batch.uniqueName("Mesh"), one.uniqueObjectName("Mesh")) << "a name given out is taken";

    std::string error;
    EXPECT_EQ(batch.create({}, {}, "Empty", {0, 0, 0}, &error), 0u);
    EXPECT_EQ(error, "select lines, curves, Points or objects first");
}

TEST(ObjectBatch, AnObjectMadeTurnedAndScaledIsTheObjectTurnedAfterwards)
{
    const glm::dvec3 rotation(10, -20, 75), scale(2, 2, 0.5), pivot(1, 2, 3);
    Drawing before, made;
    const std::uint32_t object = before.createObject(triangle(before, 1, before.createPoint({9, 9, 9})), {}, "T", pivot);
    ASSERT_TRUE(before.setObjectRotationScale(object, rotation, scale));
    ObjectBatch batch(made);
    const std::uint32_t loose = made.createPoint({9, 9, 9});
    EXPECT_EQ(batch.create(triangle(made, 1, loose), {}, "T", pivot, nullptr, rotation, scale), object);
    expectSame(before, made);
    EXPECT_EQ(made.findObject(object)->rt, rotation);
    EXPECT_EQ(made.findObject(object)->sc, scale);
    // A scale no object may have leaves it unturned, as the placement edit refuses it.
    const std::uint32_t flat = batch.create(triangle(made, 2, loose), {}, "F", pivot, nullptr, rotation, {1, 0, 1});
    EXPECT_EQ(made.findObject(flat)->sc, glm::dvec3(1.0));
    EXPECT_EQ(made.findObject(flat)->rt, glm::dvec3(0.0));
}

TEST(ObjectBatch, PlacingManyObjectsInPlaceIsMovingThePivotAndTurningEach)
{
    // Each object as the two placement edits leave it, and as one pass for all leaves it.
    Drawing one, all;
    std::vector<PlacementInPlace> placements;
    for (Drawing* d : {&one, &all}) {
        const std::uint32_t loose = d->createPoint({9, 9, 9});
        for (int i = 0; i < 4; ++i) d->createObject(triangle(*d, i, loose), {}, "T", glm::dvec3(2.0 * i, 0, 0));
    }
    const glm::dvec3 bad(1, 0, 1);  // a scale no object may have: the turn is refused, the pivot still moves
    for (std::size_t i = 0; i < one.objects.size(); ++i)
        placements.push_back({one.objects[i].id, glm::dvec3(double(i), 5, -1), glm::dvec3(0, 10.0 * double(i), 30),
                              i == 2 ? bad : glm::dvec3(1, 2, 0.5)});
    for (const PlacementInPlace& c : placements) {
        one.movePivot(c.object, c.pivot);
        one.setObjectRotationScale(c.object, c.rotationDeg, c.scale);
    }
    placeInPlace(all, placements);
    ASSERT_EQ(one.objects.size(), all.objects.size());
    for (std::size_t i = 0; i < one.objects.size(); ++i) {
        EXPECT_EQ(all.objects[i].pv, one.objects[i].pv);
        EXPECT_EQ(all.objects[i].rt, one.objects[i].rt);
        EXPECT_EQ(all.objects[i].sc, one.objects[i].sc);
    }
    // The signatures are worked out by the synchronisation every edit ends with.
    one.syncLinkedCopies();
    all.syncLinkedCopies();
    for (std::size_t i = 0; i < one.objects.size(); ++i) {
        const Def* def = all.findDef(all.objects[i].df);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->sg, all.objectSignature(all.objects[i].id));
        EXPECT_EQ(def->sg, one.findDef(one.objects[i].df)->sg);
    }
    for (std::size_t i = 0; i < one.points.size(); ++i) {
        EXPECT_EQ(all.points[i].p, one.points[i].p);
        EXPECT_LT(glm::distance(all.points[i].lc, one.points[i].lc), 1e-9) << "point " << one.points[i].id;
    }
    std::string fault;
    EXPECT_TRUE(all.check(&fault)) << fault;
}
