// What the modifier stack reads of an object: its attributes, the geometry signature, the placement text, and
// clearing its geometry.
#include <gtest/gtest.h>

#include <functional>

#include "model/modifier_object.h"
#include "render/face_loop.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

TEST(ObjectAttributes, SetChangesTheFirstRemoveTakesEvery)
{
    draw::Object o;
    // The key "k" stands twice on purpose. Writing and reading both use the first entry, so the
    // later "2" stays hidden; removing just the first would bring that old value back, which is
    // why removeAttr takes both.
    o.at = {{"k", "1"}, {"other", "x"}, {"k", "2"}};
    o.setAttr("k", "3");
    EXPECT_EQ(o.at[0].v, "3");
    EXPECT_EQ(o.at[2].v, "2");
    EXPECT_EQ(o.attr("k"), "3");
    o.setAttr("new", "n");
    EXPECT_EQ(o.at.back().k, "new");
    o.removeAttr("k");
    ASSERT_EQ(o.at.size(), 2u);
    EXPECT_EQ(o.at[0].k, "other");
    EXPECT_EQ(o.attr("k"), "");
}

TEST(ObjectAttributes, LeadingIdReadsTheDigitsAtTheStart)
{
    // Leading blanks and a plus sign are skipped, and reading stops at the first character that is
    // no digit. 0 means no id: text without digits, a minus sign, or a number beyond 32 bits (the
    // largest is 4294967295), which must not wrap round to some other object's id.
    EXPECT_EQ(leadingObjectId("12abc"), 12u);
    EXPECT_EQ(leadingObjectId("  +7"), 7u);
    EXPECT_EQ(leadingObjectId("abc"), 0u);
    EXPECT_EQ(leadingObjectId("-5"), 0u);
    EXPECT_EQ(leadingObjectId("99999999999"), 0u);
}

TEST(PlacementText, NineNumbersBothWays)
{
    draw::Object o;
    o.pv = {1, 2, 3};
    // An untouched object writes zeros for the rotation and ones for the scale, so the text has
    // nine numbers in every case.
    EXPECT_EQ(formatPlacement(o), "1 2 3 0 0 0 1 1 1");
    o.rt = {10.5, -20, 90};
    o.sc = {2, 2, 0.5};
    draw::Object back;
    ASSERT_TRUE(parsePlacement(formatPlacement(o), back));
    // Exact comparison works because values such as 10.5 and 0.5 survive the way through text
    // unchanged.
    EXPECT_EQ(back.rt, o.rt);
    EXPECT_EQ(back.sc, o.sc);
    EXPECT_FALSE(parsePlacement("1 2 3 0 0 0 1 1", back)) << "eight numbers";
    // Reading ends after the ninth number, and what follows is ignored.
    EXPECT_TRUE(parsePlacement("1 2 3 0 0 0 1 1 1 trailing", back));
}

TEST(ModifierFrame, PivotAndTurnedAxesWithoutScale)
{
    draw::Object o;
    o.pv = {5, 0, 0};
    o.rt = {0, 0, 90};
    o.sc = {3, 3, 3};
    const ModifierFrame f = objectModifierFrame(o);
    EXPECT_EQ(f.origin, glm::dvec3(5, 0, 0));
    // A quarter turn about z takes the x axis to +y and the y axis to -x. With the scale of 3
    // included, these components would be 3 and -3.
    EXPECT_NEAR(f.axes[0].y, 1.0, 1e-12);
    EXPECT_NEAR(f.axes[1].x, -1.0, 1e-12);
    EXPECT_NEAR(f.axes[2].z, 1.0, 1e-12);
}

// A square of two lines in an object, and a point outside it.
struct Square {
    draw::Drawing d;
    std::vector<Face> faces;
    std::uint32_t object = 0, outside = 0;
    std::vector<std::uint32_t> corners;
    Square()
    {
        // Three corners joined by two lines, (0, 0) to (1, 0) to (1, 1). The later point lies on
        // no entity and is not given to createObject, so it stays outside.
        for (glm::dvec3 p : {glm::dvec3(0, 0, 0), glm::dvec3(1, 0, 0), glm::dvec3(1, 1, 0)}) corners.push_back(d.createPoint(p));
        const std::uint32_t a = d.addLine(corners[0], corners[1]), b = d.addLine(corners[1], corners[2]);
        object = d.createObject({a, b}, {}, "Square", {0, 0, 0});
        outside = d.createPoint({5, 5, 0});
    }
    // The ids must exist, since findPoint's result is used unchecked. No owner is set here, so a
    // test that needs one writes objectId afterwards.
    void addFace(const std::vector<std::uint32_t>& ids)
    {
        std::vector<glm::dvec3> at;
        for (std::uint32_t id : ids) at.push_back(d.findPoint(id)->p);
        Face f = makeFace(at, {1, 2, 3, 255}, "0");
        f.cornerPointIds = ids;
        faces.push_back(f);
    }
};

TEST(GeometrySignature, ChangesWithWhatTheResultIsBuiltFrom)
{
    struct Case {
        const char* what;
        std::function<void(Square&)> change;
        bool changes;
    } cases[] = {
        {"a point moves by 1e-7", [](Square& s) { s.d.findPoint(s.corners[2])->p.z += 1e-7; }, true},
        {"a point moves by 1e-9", [](Square& s) { s.d.findPoint(s.corners[2])->p.z += 1e-9; }, false},
        {"the pivot moves", [](Square& s) { s.d.findObject(s.object)->pv.x = 1; }, true},
        {"the rotation changes", [](Square& s) { s.d.findObject(s.object)->rt.z = 1; }, true},
        {"the scale changes", [](Square& s) { s.d.findObject(s.object)->sc.y = 2; }, true},
        {"an entity is removed", [](Square& s) { s.d.removeEntities({s.d.entities.back().id}); }, true},
        {"a face on its points", [](Square& s) { s.addFace(s.corners); }, true},
        {"a face using a point outside", [](Square& s) { s.addFace({s.corners[0], s.corners[1], s.outside}); }, false},
        {"the outside point moves", [](Square& s) { s.d.findPoint(s.outside)->p.x = 9; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a new Square, so that one change cannot carry over into the next
        // comparison.
        Square s;
        const std::uint64_t before = objectGeometrySignature(s.d, s.faces, s.object);
        c.change(s);
        EXPECT_EQ(objectGeometrySignature(s.d, s.faces, s.object) != before, c.changes);
    }
    Square s;
    // An unknown object gives 0 rather than the signature of an empty one.
    EXPECT_EQ(objectGeometrySignature(s.d, s.faces, 999), 0u);
}

// The signature a result carries in a saved project ("_modsig") stays what it was, so that opening the project
// does not make the result again: the square with a face on its points, one using a point outside and the points
// of its lines named in both orders, under a pivot, a rotation and a scale.
TEST(GeometrySignature, IsTheOneSavedResultsCarry)
{
    Square s;
    s.addFace(s.corners);
    // The same three points as the face before, started from another corner.
    s.addFace({s.corners[2], s.corners[0], s.corners[1]});
    s.addFace({s.corners[0], s.corners[1], s.outside});
    const std::uint32_t back = s.d.addLine(s.corners[2], s.corners[0]);
    // The line was drawn after createObject, so it has to be put into the object by hand.
    s.d.findEntity(back)->ob = s.object;
    draw::Object& o = *s.d.findObject(s.object);
    o.pv = {0.25, -3, 7.5};
    o.rt = {0, 0, 30};
    o.sc = {1, 2, 1};
    // A different number here means that the results in saved projects would no longer match, so a
    // change to what is hashed, its order or its rounding shows up at this check.
    EXPECT_EQ(objectGeometrySignature(s.d, s.faces, s.object), 11468956554768705448ull);
}

TEST(ClearObjectGeometry, KeepsTheObjectsAndFacesReachingOutside)
{
    Square s;
    // A sub-object with one line, and a face of the sub-object using the point outside.
    const std::uint32_t p = s.d.createPoint({0, 2, 0}), q = s.d.createPoint({1, 2, 0});
    const std::uint32_t line = s.d.addLine(p, q);
    const std::uint32_t inner = s.d.createObject({line}, {}, "Inner", {0, 0, 0});
    s.d.findObject(inner)->pa = s.object;
    // The nesting was written straight into the object, so the index is rebuilt before anything
    // reads it.
    s.d.rebuildIndex();
    s.addFace(s.corners);
    // This face has two points of the sub-object and one outside, and the sub-object as its owner;
    // neither ground for removal applies, so it is the one that stays.
    s.addFace({p, q, s.outside});
    s.faces.back().objectId = inner;
    // None of these points is in the object; the face goes only because the object being cleared
    // is set as its owner.
    s.addFace({s.outside, s.d.createPoint({6, 5, 0}), s.d.createPoint({6, 6, 0})});
    s.faces.back().objectId = s.object;

    s.d.clearObjectGeometry(s.faces, s.object);
    EXPECT_TRUE(s.d.findObject(s.object));
    EXPECT_TRUE(s.d.findObject(inner)) << "the sub-object stays, empty";
    std::vector<std::uint32_t> entities, points;
    s.d.objectContents(s.object, &entities, &points);
    EXPECT_TRUE(entities.empty());
    EXPECT_TRUE(points.empty());
    ASSERT_EQ(s.faces.size(), 1u) << "the face on its points and the face it owns go";
    EXPECT_EQ(s.faces[0].objectId, inner) << "the sub-object's face reaching outside stays";
}

}  // namespace
}  // namespace zelt
