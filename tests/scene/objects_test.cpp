// Objects: creation and its refusals, names, erase and dissolve, signatures, placement edits, linked copies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/object_frame.h"

using namespace zelt::draw;

namespace {

// A square of four lines at `at` (points made for it), returned as its entity ids.
std::vector<std::uint32_t> square(Drawing& d, const glm::dvec3& at, double size = 1)
{
    const std::uint32_t a = d.createPoint(at), b = d.createPoint(at + glm::dvec3(size, 0, 0)),
                        c = d.createPoint(at + glm::dvec3(size, size, 0)), e = d.createPoint(at + glm::dvec3(0, size, 0));
    return addLineChain(d, {a, b, c, e}, true);
}

std::uint32_t objectOf(Drawing& d, const std::vector<std::uint32_t>& ents, const char* name, const glm::dvec3& pivot)
{
    std::string err;
    const std::uint32_t id = d.createObject(ents, {}, name, pivot, &err);
    EXPECT_NE(id, 0u) << err;
    return id;
}

void movePoints(Drawing& d, std::uint32_t object, const Transform& t)
{
    std::vector<std::uint32_t> pts;
    d.objectContents(object, nullptr, &pts);
    d.transformPoints(pts, t);
}

Transform shift(double x, double y, double z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }

}  // namespace

TEST(ObjectNames, Unique)
{
    Drawing d;
    struct Case {
        const char* ask;
        const char* get;
    };
    Object o;
    for (const char* taken : {"Object", "Object 2", "Door 7", "123"}) {
        o.id = d.takeId();
        setFixedText(o.nm, taken);
        d.addObjectRecord(o);
    }
    for (const Case& c : {Case{"Object", "Object 3"}, Case{"", "Object 3"}, Case{"Door 7", "Door 2"},
                          Case{"Window", "Window"}, Case{"123", "123 2"}})
        EXPECT_EQ(d.uniqueObjectName(c.ask), c.get) << c.ask;
    // A long taken name: the stem is cut so that the number still fits (never the taken name again).
    const std::string longName(70, 'x');
    setFixedText(o.nm, longName.c_str());
    o.id = d.takeId();
    d.addObjectRecord(o);
    const std::string next = d.uniqueObjectName(longName.c_str());
    EXPECT_EQ(next.size(), 63u);
    EXPECT_EQ(next.substr(61), " 2");
    setFixedText(o.nm, next.c_str());
    o.id = d.takeId();
    d.addObjectRecord(o);
    EXPECT_EQ(d.uniqueObjectName(next.c_str()).substr(61), " 3");
}

TEST(CreateObject, RefusalsAndMembership)
{
    Drawing d;
    const auto lines = square(d, {0, 0, 0});
    const std::uint32_t extra = d.createPoint({5, 5, 5}, nullptr, nullptr, 10);
    std::string err;
    EXPECT_EQ(d.createObject({}, {}, "A", {0, 0, 0}, &err, {}, {extra}), 0u);
    EXPECT_EQ(err, "select lines, curves, Points or objects first");
    EXPECT_EQ(d.createObject(lines, {}, "A", {NAN, 0, 0}, &err), 0u);
    // Two lines of the square: their shared end with the outside lines is copied for the object.
    const std::size_t pointsBefore = d.points.size();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> copied;
    const std::uint32_t obj = d.createObject({lines[0], lines[1]}, {}, "A", {0, 0, 0}, &err, {}, {}, &copied);
    ASSERT_NE(obj, 0u) << err;
    EXPECT_EQ(copied.size(), 2u);  // both ends shared with the two lines left outside
    EXPECT_EQ(d.points.size(), pointsBefore + 2);
    for (auto [from, to] : copied) {
        EXPECT_EQ(d.findPoint(to)->ky, 0);
        EXPECT_EQ(d.findPoint(to)->ob, obj);
        EXPECT_EQ(d.findPoint(from)->ob, 0u);
    }
    EXPECT_EQ(d.findEntity(lines[0])->ob, obj);
    EXPECT_EQ(d.findEntity(lines[2])->ob, 0u);
    EXPECT_TRUE(d.findDef(d.findObject(obj)->df));
    EXPECT_TRUE(d.check());
    // At top level, an entity inside an object that is not grouped: refused with its name.
    EXPECT_EQ(d.createObject({lines[0]}, {}, "B", {0, 0, 0}, &err), 0u);
    EXPECT_EQ(err, "part of it is already in the object 'A'");
    // With the object open, a top-level entity is "?".
    d.openObject = obj;
    EXPECT_EQ(d.createObject({lines[2]}, {}, "B", {0, 0, 0}, &err), 0u);
    EXPECT_EQ(err, "part of it is already in the object '?'");
    d.openObject = 0;
    // One standalone Point alone gives the object its colour and layer.
    const std::uint8_t red[4] = {255, 0, 0, 255};
    const std::uint32_t p = d.createPoint({9, 9, 9}, "PTS", red, 1);
    const std::uint32_t po = d.createObject({}, {p}, nullptr, {9, 9, 9}, &err);
    ASSERT_NE(po, 0u) << err;
    EXPECT_STREQ(d.findObject(po)->li, "PTS");
    EXPECT_EQ(d.findObject(po)->rgba[1], 0);
    EXPECT_EQ(d.findObject(po)->f & kObjectColourByLayer, 0);
    EXPECT_STREQ(d.findObject(po)->nm, "Object");
    // A Point inside an object is refused at top level.
    EXPECT_EQ(d.createObject({}, {p}, nullptr, {0, 0, 0}, &err), 0u);
    EXPECT_EQ(err, "a Point is already in the object 'Object'");
}

TEST(ObjectTree, EraseDissolveAndVisibility)
{
    Drawing d;
    const std::uint32_t inner = objectOf(d, square(d, {0, 0, 0}), "Inner", {0, 0, 0});
    const auto outside = square(d, {3, 0, 0});
    std::string err;
    const std::uint32_t outer = d.createObject({outside[0]}, {}, "Outer", {0, 0, 0}, &err, {inner});
    ASSERT_NE(outer, 0u) << err;
    EXPECT_EQ(d.findObject(inner)->pa, outer);
    EXPECT_EQ(d.objectSubtree(outer), (std::vector<std::uint32_t>{outer, inner}));
    glm::dvec3 lo, hi;
    ASSERT_TRUE(d.objectBounds(outer, lo, hi));
    EXPECT_EQ(lo, glm::dvec3(0, 0, 0));
    EXPECT_EQ(hi, glm::dvec3(4, 1, 0));

    d.findObject(outer)->f |= kObjectHidden;
    EXPECT_FALSE(d.isObjectShown(inner));
    EXPECT_FALSE(d.isEntityShown(*d.findEntity(d.entities[0].id)));
    d.findObject(outer)->f &= ~kObjectHidden;
    d.openObject = inner;
    EXPECT_FALSE(d.isObjectShown(0));
    EXPECT_TRUE(d.isShownOutsideOpenObject(0));
    EXPECT_FALSE(d.isShownOutsideOpenObject(inner));
    d.openObject = 0;

    Drawing dissolved = d;
    EXPECT_TRUE(dissolved.dissolveObject(inner));
    EXPECT_FALSE(dissolved.dissolveObject(inner));
    for (const Entity& e : dissolved.entities) {
        if (e.ob) {
            EXPECT_EQ(e.ob, outer);
        }
    }
    EXPECT_TRUE(dissolved.check());

    d.eraseObject(outer);
    EXPECT_TRUE(d.objects.empty());
    EXPECT_EQ(d.entities.size(), 3u);  // the three lines of the second square left outside
    EXPECT_TRUE(d.check());
}

namespace {

// Object records alone (no members) with the given parents (0: top level, else an index into the list + 1).
std::vector<std::uint32_t> objectTree(Drawing& d, const std::vector<int>& parentOf)
{
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < parentOf.size(); ++i) ids.push_back(d.takeId());
    for (std::size_t i = 0; i < parentOf.size(); ++i) {
        Object o;
        o.id = ids[i];
        o.pa = parentOf[i] ? ids[std::size_t(parentOf[i] - 1)] : 0;
        d.addObjectRecord(o);
    }
    return ids;
}

}  // namespace

TEST(ObjectTree, AnyHoldsAnother)
{
    // Objects 1..5: 2 in 1, 3 in 2, 4 and 5 top level.
    const std::vector<int> tree = {0, 1, 2, 0, 0};
    const struct {
        std::vector<int> among;  // positions into the tree
        bool holds;
    } cases[] = {
        {{}, false},
        {{0, 3, 4}, false},        // top-level objects only
        {{1, 3}, false},           // a child beside an unrelated object
        {{0, 1}, true},            // a direct child
        {{2, 3, 0}, true},         // a grandchild, its parent between them not among them
        {{2, 2}, false},           // the same object twice holds nothing
        {{2, 0, 2}, true},
    };
    for (const auto& c : cases) {
        Drawing d;
        const std::vector<std::uint32_t> ids = objectTree(d, tree);
        std::vector<std::uint32_t> among;
        for (int i : c.among) among.push_back(ids[std::size_t(i)]);
        EXPECT_EQ(d.anyHoldsAnother(among), c.holds) << ::testing::PrintToString(c.among);
    }
    {  // a parent cycle between two objects: each holds the other, as isInObject says
        Drawing d;
        const std::vector<std::uint32_t> ids = objectTree(d, {0, 1});
        d.findObject(ids[0])->pa = ids[1];
        EXPECT_TRUE(d.isInObject(ids[0], ids[1]));
        EXPECT_TRUE(d.anyHoldsAnother(ids));
        EXPECT_FALSE(d.anyHoldsAnother({ids[0]}));
    }
    {  // 100,000 siblings, and then the last one put into the first
        Drawing d;
        const std::vector<std::uint32_t> ids = objectTree(d, std::vector<int>(100000, 0));
        EXPECT_FALSE(d.anyHoldsAnother(ids));
        d.findObject(ids.back())->pa = ids.front();
        EXPECT_TRUE(d.anyHoldsAnother(ids));
    }
}

TEST(ObjectSignature, IndependentOfPlacementAndOrder)
{
    Drawing d;
    const std::uint32_t a = objectOf(d, square(d, {0, 0, 0}), "A", {0, 0, 0});
    d.syncLinkedCopies();  // numbers the keys
    const std::uint64_t s0 = d.objectSignature(a);
    EXPECT_NE(s0, 0u);
    EXPECT_EQ(d.objectSignature(999), 0u);
    // A rigid move of the object keeps it.
    ASSERT_TRUE(d.setObjectXform(a, {5, 1, 0}, {0, 0, 90}, {1, 1, 1}));
    EXPECT_EQ(d.objectSignature(a), s0);
    // Store order and colours do not matter.
    std::swap(d.entities[0], d.entities[1]);
    d.rebuildIndex();
    d.entities[2].rgba[0] = 7;
    EXPECT_EQ(d.objectSignature(a), s0);
    // A key swap does.
    Drawing swapped = d;
    std::swap(swapped.entities[0].ky, swapped.entities[1].ky);
    EXPECT_NE(swapped.objectSignature(a), s0);
    // A point move does.
    Drawing moved = d;
    moved.points[0].lc.x += 0.01;
    EXPECT_NE(moved.objectSignature(a), s0);
    // An empty object: three zero counts.
    Drawing e;
    Object o;
    o.id = e.takeId();
    e.addObjectRecord(o);
    EXPECT_NE(e.objectSignature(o.id), 0u);
}

TEST(ObjectPlacement, RefusesWhatIsNotANumber)
{
    Drawing d;
    const std::uint32_t a = objectOf(d, square(d, {0, 0, 0}), "A", {0, 0, 0});
    const Drawing before = d;
    for (const glm::dvec3& bad : {glm::dvec3(NAN, 0, 0), glm::dvec3(0, INFINITY, 0)}) {
        EXPECT_FALSE(d.setObjectXform(a, bad, {0, 0, 0}, {1, 1, 1}));
        EXPECT_FALSE(d.setObjectXform(a, {0, 0, 0}, bad, {1, 1, 1}));
        EXPECT_FALSE(d.setObjectXform(a, {0, 0, 0}, {0, 0, 0}, bad));
        EXPECT_FALSE(d.setObjectRotationScale(a, bad, {1, 1, 1}));
        EXPECT_FALSE(d.movePivot(a, bad));
    }
    EXPECT_FALSE(d.setObjectXform(a, {0, 0, 0}, {0, 0, 0}, {1e-12, 1, 1}));  // would be read as 1
    EXPECT_FALSE(d.setObjectXform(a, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}));
    EXPECT_TRUE(d.setObjectXform(a, {0, 0, 0}, {0, 0, 0}, {2e-12, 1, 1}));
    for (std::size_t i = 0; i < d.points.size(); ++i) EXPECT_TRUE(zelt::isFinite(d.points[i].p));
    EXPECT_FALSE(d.setObjectXform(777, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
}

TEST(ObjectPlacement, XformCarriesChildrenAndApplyKeepsGeometry)
{
    Drawing d;
    const std::uint32_t child = objectOf(d, square(d, {1, 0, 0}), "Child", {1, 0, 0});
    std::string err;
    const std::uint32_t parent = d.createObject({}, {}, "Parent", {0, 0, 0}, &err, {child});
    ASSERT_NE(parent, 0u) << err;
    ASSERT_TRUE(d.setObjectXform(parent, {0, 0, 0}, {0, 0, 90}, {1, 1, 1}));
    EXPECT_NEAR(glm::length(d.findObject(child)->pv - glm::dvec3(0, 1, 0)), 0, 1e-12);
    EXPECT_NEAR(d.findObject(child)->rt.z, 90, 1e-9);
    const DrawPoint* p = d.findPoint(d.findEntity(d.entities[0].id)->pts[0]);
    EXPECT_NEAR(glm::length(p->p - glm::dvec3(0, 1, 0)), 0, 1e-12);

    // Apply rotation and scale: reads 0 and 1, geometry stays.
    std::vector<glm::dvec3> world;
    for (const DrawPoint& q : d.points) world.push_back(q.p);
    ASSERT_TRUE(d.setObjectRotationScale(child, {0, 0, 0}, {1, 1, 1}));
    EXPECT_NEAR(glm::length(d.findObject(child)->rt), 0, 1e-12);
    for (std::size_t i = 0; i < world.size(); ++i) EXPECT_NEAR(glm::length(d.points[i].p - world[i]), 0, 1e-12);

    // movePivot: the pivot moves, local x drops, geometry stays.
    const double lcBefore = d.points[0].lc.x;
    ASSERT_TRUE(d.movePivot(child, d.findObject(child)->pv + glm::dvec3(1, 0, 0)));
    EXPECT_NEAR(d.points[0].lc.x, lcBefore - 1, 1e-12);
    for (std::size_t i = 0; i < world.size(); ++i) EXPECT_NEAR(glm::length(d.points[i].p - world[i]), 0, 1e-12);
}

// Two linked copies A and B of one square.
struct Copies {
    Drawing d;
    std::uint32_t a = 0, b = 0;
    Copies()
    {
        a = objectOf(d, square(d, {0, 0, 0}), "Door", {0, 0, 0});
        d.syncLinkedCopies();
        const auto made = duplicateEntities(d, [&] {
            std::vector<std::uint32_t> e;
            d.objectContents(a, &e, nullptr);
            return e;
        }(), {10, 0, 0});
        b = d.findEntity(made[0])->ob;
        d.syncLinkedCopies();
    }
    std::uint64_t sig(std::uint32_t id) const { return d.objectSignature(id); }
};

TEST(LinkedCopies, EdgeCases)
{
    {  // all points of A moved together: A's pivot moves, nothing is copied, B stays
        Copies c;
        const glm::dvec3 bPivot = c.d.findObject(c.b)->pv;
        movePoints(c.d, c.a, shift(1, 2, 0));
        EXPECT_TRUE(c.d.syncLinkedCopies());
        EXPECT_NEAR(glm::length(c.d.findObject(c.a)->pv - glm::dvec3(1, 2, 0)), 0, 1e-9);
        EXPECT_EQ(c.d.findObject(c.b)->pv, bPivot);
        EXPECT_EQ(c.sig(c.a), c.sig(c.b));
    }
    {  // one point of the open copy moved: B follows in its own placement, its point keeps its id
        Copies c;
        c.d.setObjectXform(c.b, {10, 0, 0}, {0, 0, 90}, {1, 1, 1});
        c.d.openObject = c.a;
        std::vector<std::uint32_t> pts;
        c.d.objectDirectContents(c.a, nullptr, &pts);
        const std::int32_t key = c.d.findPoint(pts[1])->ky;
        c.d.transformPoints({pts[1]}, shift(0.5, 0, 0));
        std::vector<std::uint32_t> bPts;
        c.d.objectDirectContents(c.b, nullptr, &bPts);
        std::uint32_t twin = 0;
        for (std::uint32_t id : bPts)
            if (c.d.findPoint(id)->ky == key) twin = id;
        EXPECT_TRUE(c.d.syncLinkedCopies());
        EXPECT_EQ(c.sig(c.a), c.sig(c.b));
        ASSERT_TRUE(c.d.findPoint(twin));
        // B is turned by 90 degrees: A's +x move is B's +y move.
        EXPECT_NEAR(c.d.findPoint(twin)->p.y, 0.5 + 1.0 * 1, 1e-9);
    }
    {  // both changed with nothing open: the first in the store wins
        Copies c;
        std::vector<std::uint32_t> ap, bp;
        c.d.objectDirectContents(c.a, nullptr, &ap);
        c.d.objectDirectContents(c.b, nullptr, &bp);
        c.d.transformPoints({ap[0]}, shift(0, 0, 1));
        c.d.transformPoints({bp[0]}, shift(0, 0, -3));
        c.d.syncLinkedCopies();
        EXPECT_EQ(c.sig(c.a), c.sig(c.b));
        EXPECT_NEAR(c.d.findPoint(ap[0])->p.z, 1, 1e-9);
    }
    {  // an object whose last entity is erased goes, unless it is open
        Copies c;
        std::vector<std::uint32_t> ents;
        c.d.objectContents(c.a, &ents, nullptr);
        c.d.openObject = c.a;
        c.d.removeEntities(ents);
        c.d.syncLinkedCopies();
        EXPECT_TRUE(c.d.findObject(c.a));
        c.d.openObject = 0;
        EXPECT_TRUE(c.d.syncLinkedCopies());
        EXPECT_FALSE(c.d.findObject(c.a));
    }
    {  // a top-level entity using an object's point gets its own copy; owners are counted first
        Copies c;
        std::vector<std::uint32_t> ap;
        c.d.objectDirectContents(c.a, nullptr, &ap);
        const std::uint32_t top = c.d.createPoint({-5, 0, 0});
        const std::uint32_t line = c.d.addLine(top, ap[0]);
        c.d.syncLinkedCopies();
        EXPECT_NE(c.d.findEntity(line)->pts[1], ap[0]);
        EXPECT_EQ(c.d.findPoint(c.d.findEntity(line)->pts[1])->ob, 0u);
        // A top-level point used first by a top-level line and then by a line of A stays top level.
        const std::uint32_t shared = c.d.createPoint({-6, 0, 0});
        const std::uint32_t l1 = c.d.addLine(shared, top);
        c.d.openObject = c.a;
        const std::uint32_t inA = c.d.createPoint({-7, 0, 0});
        const std::uint32_t l2 = c.d.addLine(shared, inA);
        c.d.openObject = 0;
        c.d.syncLinkedCopies();
        EXPECT_EQ(c.d.findPoint(c.d.findEntity(l1)->pts[0])->ob, 0u);
        EXPECT_EQ(c.d.findPoint(c.d.findEntity(l2)->pts[0])->ob, c.a);
        EXPECT_TRUE(c.d.check());
    }
    {  // keys 3, 3, 0 with next key 5 become 3, 5, 6 and the next key 7
        Drawing d;
        const auto lines = square(d, {0, 0, 0});
        const std::uint32_t o = objectOf(d, {lines[0], lines[1], lines[2]}, "K", {0, 0, 0});
        Def* def = d.findDef(d.findObject(o)->df);
        def->nk = 5;
        std::vector<std::uint32_t> ents, pts;
        d.objectDirectContents(o, &ents, &pts);
        d.findEntity(ents[0])->ky = 3;
        d.findEntity(ents[1])->ky = 3;
        d.findEntity(ents[2])->ky = 0;
        for (std::uint32_t p : pts) d.findPoint(p)->ky = 0;
        d.syncLinkedCopies();
        EXPECT_EQ(d.findEntity(ents[0])->ky, 3);
        EXPECT_EQ(d.findEntity(ents[1])->ky, 5);
        EXPECT_EQ(d.findEntity(ents[2])->ky, 6);
        EXPECT_GE(d.findDef(d.findObject(o)->df)->nk, 7);
    }
    {  // A's content gains a nested object C: B gets a copy of C, filled from C in the same or the next pass
        Copies c;
        c.d.openObject = c.a;
        const std::uint32_t inner = objectOf(c.d, square(c.d, {0.2, 0.2, 0}, 0.3), "Knob", {0.2, 0.2, 0});
        EXPECT_EQ(c.d.findObject(inner)->pa, c.a);
        c.d.syncLinkedCopies();
        c.d.openObject = 0;
        c.d.syncLinkedCopies();
        const Object* twin = nullptr;
        for (const Object& o : c.d.objects)
            if (o.pa == c.b) twin = &o;
        ASSERT_TRUE(twin);
        EXPECT_EQ(twin->df, c.d.findObject(inner)->df);
        std::vector<std::uint32_t> ents;
        c.d.objectDirectContents(twin->id, &ents, nullptr);
        EXPECT_EQ(ents.size(), 4u);
        EXPECT_EQ(c.sig(c.a), c.sig(c.b));
        EXPECT_EQ(c.d.objectSignature(twin->id), c.d.objectSignature(inner));
        EXPECT_TRUE(c.d.check());
    }
    {  // a copy nested inside another copy of the same definition: nothing is copied
        Copies c;
        c.d.findObject(c.b)->pa = c.a;
        std::vector<std::uint32_t> bp;
        c.d.objectDirectContents(c.b, nullptr, &bp);
        c.d.transformPoints({bp[0]}, shift(0, 0, 2));
        const std::size_t entitiesBefore = c.d.entities.size();
        c.d.syncLinkedCopies();
        EXPECT_EQ(c.d.entities.size(), entitiesBefore);
        EXPECT_NE(c.sig(c.a), c.sig(c.b));
        EXPECT_EQ(c.d.findDef(c.d.findObject(c.a)->df)->sg, c.sig(c.a));  // follows the first instance
    }
    {  // a parent cycle: the first in the store loses its parent
        Drawing d;
        const std::uint32_t x = objectOf(d, square(d, {0, 0, 0}), "X", {0, 0, 0});
        const std::uint32_t y = objectOf(d, square(d, {3, 0, 0}), "Y", {0, 0, 0});
        d.findObject(x)->pa = y;
        d.findObject(y)->pa = x;
        d.syncLinkedCopies();
        EXPECT_EQ(d.findObject(x)->pa, 0u);
        EXPECT_EQ(d.findObject(y)->pa, x);
    }
}

TEST(LinkedCopies, RandomEditsReachEveryCopy)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    for (int round = 0; round < 15; ++round) {
        Copies c;
        // A third copy, turned and scaled.
        std::vector<std::uint32_t> ents;
        c.d.objectContents(c.a, &ents, nullptr);
        const std::uint32_t third = c.d.findEntity(duplicateEntities(c.d, ents, {0, 20, 0})[0])->ob;
        c.d.syncLinkedCopies();
        c.d.setObjectXform(third, {0, 20, 0}, {0, 0, 30.0 * round}, {1.5, 1.5, 1.5});
        c.d.syncLinkedCopies();
        const std::uint32_t copies[3] = {c.a, c.b, third};
        std::vector<glm::dvec3> pivots;
        for (std::uint32_t id : copies) pivots.push_back(c.d.findObject(id)->pv);
        const std::uint32_t edited = copies[round % 3];
        c.d.openObject = edited;
        for (int k = 0; k < 5; ++k) {
            std::vector<std::uint32_t> pts;
            c.d.objectDirectContents(edited, nullptr, &pts);
            c.d.transformPoints({pts[rng() % pts.size()]}, shift(step(rng), step(rng), step(rng)));
            if (k == 2) {
                std::vector<std::uint32_t> own;
                c.d.objectDirectContents(edited, &own, nullptr);
                c.d.splitLine(own[0], 0.5);
            }
            c.d.syncLinkedCopies();
        }
        c.d.openObject = 0;
        c.d.syncLinkedCopies();
        for (std::uint32_t id : copies) EXPECT_EQ(c.sig(id), c.sig(edited)) << "round " << round;
        for (int i = 0; i < 3; ++i) {
            if (copies[i] != edited) {
                EXPECT_NEAR(glm::length(c.d.findObject(copies[i])->pv - pivots[i]), 0, 1e-9) << "round " << round;
            }
        }
        std::string msg;
        EXPECT_TRUE(c.d.check(&msg)) << msg;
    }
}
